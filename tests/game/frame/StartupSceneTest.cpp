/*
 * Loads the start-up scene on a faked platform and checks that its twelve managers are initialized
 * and started in one fixed order, and that the player's camera rig is in place. The order is read
 * from trace events, which the fixture collects as text while the scene runs. Warnings are
 * collected too, and a single one during the load fails the test. Runtime, clock and manager slots
 * are cleared before and after each test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/frame/LogicSystem.h"
#include "ManagerSlots.h"
#include "platform/fake/FakePlatform.h"

using engine::GameObject;

namespace {

// Expected order for both phases: initialization and start must each match it entry by entry.
const char* const kOrder[] = {"DebugManager", "CloudManager", "MenuMusic",   "SoundManager",
                              "PoolManager",  "GameManager",  "GameplayManager", "LevelManager",
                              "BeatManager",  "UIManager",    "PushManager", "GameServiceManager"};

// The shipped start-up scene, loaded with every outside kind faked.
class StartupSceneTest : public ::testing::Test {
protected:
    FakePlatform fakes;
    std::vector<std::string> traced;
    std::vector<std::string> problems;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        ClearManagerSlots();
        engine::Log::SetSink([this](engine::LogLevel l, std::string_view s) {
            if (l >= engine::LogLevel::warning) problems.emplace_back(s);
        });
        engine::Trace::SetListener([this](const nlohmann::json& j) {
            // Stored as "event:name", for example "managerStarted:CloudManager"; both fields have
            // to be strings for get to succeed.
            traced.push_back(j["event"].get<std::string>() + ":" + j["name"].get<std::string>());
        });
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        ClearManagerSlots();
        engine::Trace::SetListener(nullptr);
        engine::Log::SetSink(nullptr);
        engine::Time::Reset();
    }

    std::vector<std::string> Traced(const std::string& kind) const {
        std::vector<std::string> out;
        // Takes the entries that begin with the kind and a colon and cuts that prefix off, so
        // "managerStarted:PoolManager" gives "PoolManager" and the recorded order is kept.
        for (const auto& t : traced)
            if (t.rfind(kind + ":", 0) == 0) out.push_back(t.substr(kind.size() + 1));
        return out;
    }
};

TEST_F(StartupSceneTest, DispatcherHoldsTheTwelveManagersInOrder) {
    engine::Scene s = engine::SceneManager::LoadScene("Startup");
    ASSERT_TRUE(s.IsValid());
    EXPECT_TRUE(problems.empty()) << problems.front();

    GameObject* dispatcher = GameObject::Find("LogicSystem");
    ASSERT_NE(dispatcher, nullptr);
    auto* ls = dispatcher->GetComponent<LogicSystem>();
    ASSERT_NE(ls, nullptr);
    ASSERT_EQ(ls->managerOrder.size(), 12u);
    const std::vector<std::string> order(std::begin(kOrder), std::end(kOrder));
    // Initialization is already complete when LoadScene returns, whereas starting waits for the
    // first Update below.
    EXPECT_EQ(Traced("managerInitialized"), order);

    engine::SceneRuntime::Update();
    EXPECT_EQ(Traced("managerStarted"), order);

    std::vector<GameObject*> roots;
    s.GetRootGameObjects(roots);
    GameObject* gameplay = nullptr;
    for (GameObject* r : roots)
        if (r->name == "Gameplay") gameplay = r;
    ASSERT_NE(gameplay, nullptr);
    engine::Transform* rig = gameplay->transform()->Find("PlayerRoot/FollowRoot/Player/CameraOffset");
    ASSERT_NE(rig, nullptr);
}

} // namespace
