/*
 * Turns a short list of placements into scene JSON, loads it through SceneLoader and sorts the
 * resulting root objects into the level's object and decor lists before the run rig loads the
 * level. While a test runs, the fixture collects log warnings and selected trace events. A test
 * calls BuildLevel first, then reaches its objects with Kind, by their index in the placement
 * list, and past events with FramesOf.
 */
#pragma once
// A level built from the shipped prefabs the way a level scene names them, in front of the run
// rig: the player runs along a floor and the level runtime tweens the objects in on the beat.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <nlohmann/json.hpp>

#include "../frame/ManagerSlots.h"
#include "../run/RunRig.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/scene/SceneLoader.h"
#include "game/content/LevelDecore.h"
#include "game/content/LevelObject.h"

namespace kindsrig {

// One prefab in the level. Tile and lane are counted in steps of 1.5 units along z and x, so tile
// 12 in lane 3 stands at (4.5, 0, 18); lane is a float, so an object may also stand between lanes.
struct Placement {
    std::string prefab; // "LevelObject_Hammer"
    int tile = 0;
    float lane = 0;
    nlohmann::json fields = nlohmann::json::object(); // fields of the kind component
    float yaw = 0;
};

class KindsRigTest : public runrig::RunRigTest {
protected:
    std::vector<std::string> warnings;
    struct Traced {
        long long frame;
        std::string event, name;
    };
    std::vector<Traced> traced;
    // In root order with the Level object left out, which is what lets an index into the
    // placements serve as an index here.
    std::vector<engine::GameObject*> placed;

    void SetUp() override {
        ClearManagerSlots();
        RunRigTest::SetUp();
        engine::Log::SetSink([this](engine::LogLevel l, std::string_view m) {
            if (l >= engine::LogLevel::warning) warnings.emplace_back(m);
        });
        // State changes go to the inherited list; only sounds and effects are kept with their
        // frame number.
        engine::Trace::SetListener([this](const nlohmann::json& j) {
            const std::string e = j["event"];
            if (e == "state") states.push_back(j["name"]);
            if (e == "soundQueued" || e == "effectActivated")
                traced.push_back({j["frame"].get<long long>(), e, j["name"].get<std::string>()});
        });
    }

    void TearDown() override {
        RunRigTest::TearDown();
        ClearManagerSlots();
    }

    // Builds "Level_T" from the placements as a scene file would, then hands it to the runtime.
    void BuildLevel(const std::vector<Placement>& items, float bpm, int length = 60) {
        nlohmann::json objects = nlohmann::json::array();
        objects.push_back({{"name", "Level"}, {"components", {{{"type", "Level"}, {"levelBPM", bpm}, {"length", length}}}}});
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Placement& p = items[i];
            nlohmann::json fields = p.fields;
            const bool timed = p.prefab == "LevelObject_Hammer" || p.prefab == "LevelObject_Cannon" ||
                               p.prefab == "LevelObject_Pendulum";
            // These kinds get a reference to the scene's Level component, unless the placement
            // already names one.
            if (timed && !fields.contains("level")) fields["level"] = "Level:Level";
            nlohmann::json o = {{"prefab", "prefabs/" + p.prefab},
                                {"name", "Item_" + std::to_string(i)},
                                {"transform", {{"position", {p.lane * 1.5f, 0, p.tile * 1.5f}}, {"rotation", {0, p.yaw, 0}}}},
                                {"overrides", {{".:" + KindType(p.prefab), fields}}}};
            objects.push_back(o);
        }
        levelScene = engine::SceneManager::CreateScene("Level_T");
        ASSERT_TRUE(engine::SceneLoader::LoadText(nlohmann::json{{"objects", objects}}.dump(), "Level_T", levelScene));
        std::vector<engine::GameObject*> roots;
        levelScene.GetRootGameObjects(roots);
        placed.clear();
        for (engine::GameObject* go : roots) {
            // The Level object is written first in the JSON because the branches below already use
            // the level pointer when they reach an item.
            if (auto* l = go->GetComponent<Level>()) level = l;
            else if (auto* o = go->GetComponent<LevelObject>()) {
                placed.push_back(go);
                level->levelObjects.push_back(o);
            } else if (auto* d = go->GetComponent<LevelDecore>()) {
                placed.push_back(go);
                level->levelDecore.push_back(d);
            }
        }
        ASSERT_NE(level, nullptr);
        Floor(-4, length + 8);
        Load();
    }

    static std::string KindType(const std::string& prefab) {
        // Overrides are keyed by component type, which for these prefabs differs from the prefab's
        // name: the crown's key becomes ".:LevelObject_Collectable".
        if (prefab == "LevelObject_Collectable_Crown") return "LevelObject_Collectable";
        if (prefab == "LevelDecore_LaserGate") return "LevelDecore_Animated";
        return prefab;
    }
    template <typename T> T* Kind(std::size_t i) const { return placed.at(i)->GetComponent<T>(); }

    // Seconds of run time for each traced event of a kind and name.
    std::vector<long long> FramesOf(const std::string& event, const std::string& name) const {
        // The values are frame numbers as the trace reported them, in traced order; the list is
        // empty if nothing matched.
        std::vector<long long> out;
        for (const Traced& t : traced)
            if (t.event == event && t.name == name) out.push_back(t.frame);
        return out;
    }
    float PlayerTile() const { return FollowZ() / 1.5f; }
};

} // namespace kindsrig
