/*
 * Loads the shipped start-up scene and checks the level catalogue that GameManager holds
 * afterwards. The first test compares each entry with the localization file and with the scenes
 * that exist, and the second checks that a player without stored progress finds the levels open.
 * Both expect playable levels first and one placeholder entry at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"

namespace {

// The catalogue as authored in the start-up scene, read through the scene loader.
class CatalogueTest : public PersistenceFixture {
protected:
    // The scene objects are removed while the persistence fixture's services still exist; the base
    // TearDown comes last for that reason.
    void TearDown() override {
        engine::SceneRuntime::Reset();
        GameManager::Instance = nullptr;
        CloudManager::Instance = nullptr;
        PersistenceFixture::TearDown();
    }
};

TEST_F(CatalogueTest, StartupSceneAuthorsPlayableLevelsThenTheComingSoonEntry) {
    ASSERT_TRUE(engine::SceneManager::LoadScene("Startup").IsValid());
    ASSERT_NE(GameManager::Instance, nullptr);
    const auto& levels = GameManager::Instance->GetLevels();
    ASSERT_GE(levels.size(), 6u);
    EXPECT_TRUE(levels.back().notYetAvailable);
    EXPECT_GT(GameManager::Instance->diamondsPerLevel, 0);
    EXPECT_GT(GameManager::Instance->crownsPerLevel, 0);

    std::ifstream f(std::string(VORLEN_ASSETS_DIR) + "/localization/en.json");
    // With exceptions switched off, a missing or malformed file gives a discarded value, which the
    // is_object check turns into a test failure.
    const nlohmann::json terms = nlohmann::json::parse(f, nullptr, false);
    ASSERT_TRUE(terms.is_object());

    std::set<std::string> ids;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const GameManager::Level& l = levels[i];
        SCOPED_TRACE(l.levelId);
        EXPECT_NE(l.levelId.find("LEVEL"), std::string::npos);
        // insert reports false for an id seen before, so this catches duplicates.
        EXPECT_TRUE(ids.insert(l.levelId).second);
        EXPECT_TRUE(terms.contains(l.levelId));
        if (l.notYetAvailable) continue;
        // An entry that is available must not stand in the last place, which belongs to the
        // placeholder.
        EXPECT_LT(i, levels.size() - 1);
        EXPECT_GT(l.levelBPM, 0);
        const int index = static_cast<int>(i);
        EXPECT_TRUE(engine::SceneManager::SceneExists(GameManager::LevelSceneName(index)));
        // A background scene is required only where the entry says it has one; other levels use
        // the placeholder background checked at the end.
        if (l.hasBackground) {
            EXPECT_TRUE(engine::SceneManager::SceneExists("Background_" + GameManager::LevelNumberText(index)));
        }
    }
    // The placeholder's id is in the set as well, so one is taken off: six distinct ids mean five
    // levels.
    EXPECT_GE(ids.size() - 1, 5u);
    EXPECT_TRUE(engine::SceneManager::SceneExists("Background_ComingSoon"));
}

// No level waits for the one before it: a fresh player may start any of them.
TEST_F(CatalogueTest, EveryLevelBeforeTheComingSoonEntryIsOpenToAFreshPlayer) {
    ASSERT_TRUE(engine::SceneManager::LoadScene("Startup").IsValid());
    ASSERT_NE(GameManager::Instance, nullptr);
    const auto& levels = GameManager::Instance->GetLevels();
    ASSERT_GE(levels.size(), 2u);
    // Written as i + 1 < size to leave out the last entry without subtracting from an unsigned
    // size.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        SCOPED_TRACE(levels[i].levelId);
        EXPECT_FALSE(levels[i].notYetAvailable);
        EXPECT_FALSE(GameManager::Instance->IsLevelLocked(&levels[i]));
        EXPECT_EQ(levels[i].percentageCompleted, 0.0f);
    }
}

} // namespace
