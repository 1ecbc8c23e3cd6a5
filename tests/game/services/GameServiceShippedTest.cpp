/*
 * Checks the shipped asset files against the code that reads them, so a missing achievement, id or
 * translation fails here instead of in the game. The startup scene supplies both sides of the
 * comparison: the level list of one component and the achievement list of another, found by their
 * type in the object tree. The ids expected for a level come from GameServiceManager itself, and
 * the texts are then looked up in the table of each listed language.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "game/services/GameServiceManager.h"

namespace {

// Parsing runs with exceptions off, so a missing or malformed file yields a discarded value rather
// than a throw, and callers test for that before they use the result.
nlohmann::json ReadJson(const std::string& relative) {
    std::ifstream in(std::string(VORLEN_ASSETS_DIR) + "/" + relative);
    return nlohmann::json::parse(in, nullptr, false);
}

// The component of the given type anywhere in the scene's object tree.
const nlohmann::json* FindComponent(const nlohmann::json& objects, const std::string& type) {
    if (!objects.is_array()) return nullptr;
    for (const auto& o : objects) {
        if (o.contains("components"))
            for (const auto& c : o["components"])
                if (c.value("type", "") == type) return &c;
        // An object's own components are searched before its children, and the first match wins.
        // The pointer leads into the caller's JSON, which must outlive it.
        if (o.contains("children"))
            if (const auto* c = FindComponent(o["children"], type)) return c;
    }
    return nullptr;
}

// Every playable level has its two achievements, every text is a term in every language, and
// every achievement reaches the service under an id of its own.
TEST(GameServiceShippedTest, TheStartupSceneListsACompleteAchievementSet) {
    const nlohmann::json scene = ReadJson("scenes/Startup.json");
    ASSERT_FALSE(scene.is_discarded());
    const nlohmann::json& roots = scene.contains("objects") ? scene["objects"] : scene["roots"];
    const auto* game = FindComponent(roots, "GameManager");
    const auto* services = FindComponent(roots, "GameServiceManager");
    ASSERT_TRUE(game && services);
    const auto& list = (*services)["achievements"];
    ASSERT_TRUE(list.is_array());

    std::set<std::string> ids, serviceIds, types;
    for (const auto& a : list) {
        ids.insert(a.at("id").get<std::string>());
        // The second member of insert's result is false when the id is already in the set, so a
        // repeated service id fails on the entry that repeats it.
        EXPECT_TRUE(serviceIds.insert(a.at("iosId").get<std::string>()).second) << a.dump();
        EXPECT_GE(a.at("achievementAmount").get<int>(), 1) << a.dump();
        types.insert(a.at("achievementType").get<std::string>());
    }
    EXPECT_EQ(types, (std::set<std::string>{"CompleteLevel", "PerfectLevel", "UseShield", "UseCheckpoint", "Die"}));
    int index = 0;
    for (const auto& level : (*game)["levels"]) {
        if (!level.value("notYetAvailable", false)) {
            EXPECT_TRUE(ids.count(GameServiceManager::LevelAchievementId(index))) << index;
            EXPECT_TRUE(ids.count(GameServiceManager::PerfectRunAchievementId(index))) << index;
        }
        // Skipped levels still advance the index, since achievement ids follow a level's position
        // in the whole list.
        ++index;
    }
    const nlohmann::json languages = ReadJson("localization/languages.json");
    ASSERT_TRUE(languages.contains("languages"));
    for (const auto& code : languages["languages"]) {
        const nlohmann::json table = ReadJson("localization/" + code.get<std::string>() + ".json");
        ASSERT_FALSE(table.is_discarded()) << code;
        for (const auto& a : list) {
            EXPECT_TRUE(table.contains(a.at("id").get<std::string>())) << code << " " << a.at("id");
            EXPECT_TRUE(table.contains(a.at("description").get<std::string>())) << code << " " << a.at("description");
        }
    }
}

} // namespace
