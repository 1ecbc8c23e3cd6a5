/*
 * Drives a LogicSystem by hand and checks that it calls the managers in its list step by step, in
 * list order. The test managers append a line to the shared g_calls log for each step, and the
 * tests compare that log with the expected sequence. Activating the dispatcher object gives the
 * Initialize round; the first Frame adds Startup, FixedTick, Tick and LateTick, and the next one
 * only the last three. One test uses the real GameplayManager and LevelManager to show what
 * depends on the order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ManagerSlots.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/LogicSystem.h"
#include "game/frame/Manager.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"

using engine::GameObject;

namespace {

// Lives outside the fixture because the managers write to it directly, so SetUp must empty it for
// each test.
std::vector<std::string> g_calls;

// Logs every step it is given under its own name.
class RecordingManager : public Manager {
public:
    // Set this before MakeDispatcher, since activation already logs Initialize under it.
    std::string label;
    void Initialize() override { g_calls.push_back(label + ".Initialize"); }
    void Startup() override { g_calls.push_back(label + ".Startup"); }
    void FixedTick() override { g_calls.push_back(label + ".FixedTick"); }
    void Tick() override { g_calls.push_back(label + ".Tick"); }
    void LateTick() override { g_calls.push_back(label + ".LateTick"); }
    const char* TypeName() const override { return "RecordingManager"; }
};

// Like most managers, overrides only its first step.
class InitializeOnlyManager : public Manager {
public:
    void Initialize() override { g_calls.push_back("InitOnly.Initialize"); }
    const char* TypeName() const override { return "InitializeOnlyManager"; }
};

// Serves as both labels and expected order. The checks below hard-code its length as 12, so a
// changed list needs changed counts too.
const char* const kTwelve[] = {"DebugManager", "CloudManager", "MenuMusic",   "SoundManager",
                               "PoolManager",  "GameManager",  "GameplayManager", "LevelManager",
                               "BeatManager",  "UIManager",    "PushManager", "GameServiceManager"};

class LogicSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        g_calls.clear();
        ClearManagerSlots();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        ClearManagerSlots();
        // A listener refers to a vector local to its test, so it must not stay set for the next
        // one.
        engine::Trace::SetListener(nullptr);
        engine::Time::Reset();
    }

    // The dispatcher object is filled while inactive, as the scene loader does before activation.
    LogicSystem* MakeDispatcher(const std::vector<Manager*>& order) {
        GameObject* go = GameObject::Create("LogicSystem");
        go->SetActive(false);
        LogicSystem* ls = go->AddComponent<LogicSystem>();
        for (Manager* m : order) ls->managerOrder.emplace_back(m);
        // This activation runs the whole Initialize round, so the tests find those calls logged
        // before their first Frame.
        go->SetActive(true);
        return ls;
    }

    // Plays one engine frame with a single fixed step, so FixedTick is logged as often as Tick.
    static void Frame() {
        engine::SceneRuntime::ProcessPendingOperations();
        engine::SceneRuntime::FixedUpdate();
        engine::SceneRuntime::Update();
        engine::SceneRuntime::LateUpdate();
        engine::SceneRuntime::EndOfFrame();
    }
};

TEST_F(LogicSystemTest, StepsRunOverAllManagersInOrder) {
    GameObject* host = GameObject::Create("Managers");
    std::vector<Manager*> order;
    for (const char* name : kTwelve) {
        auto* m = host->AddComponent<RecordingManager>();
        m->label = name;
        order.push_back(m);
    }
    // An entry switched off is still called: the dispatcher has no guards.
    static_cast<RecordingManager*>(order[4])->SetEnabled(false);
    MakeDispatcher(order);

    // Checks twelve entries starting at from. The ASSERT here leaves only the lambda, so the test
    // body asserts the total size before each group of rounds.
    auto expectRound = [&](std::size_t from, const std::string& step) {
        ASSERT_GE(g_calls.size(), from + 12);
        for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(g_calls[from + i], std::string(kTwelve[i]) + "." + step);
    };
    ASSERT_EQ(g_calls.size(), 12u);
    expectRound(0, "Initialize");

    Frame();
    // Twelve from activation plus four rounds of twelve make 60. The next frame adds three rounds,
    // 36, for 96, because Startup does not repeat.
    ASSERT_EQ(g_calls.size(), 12u * 5);
    expectRound(12, "Startup");
    expectRound(24, "FixedTick");
    expectRound(36, "Tick");
    expectRound(48, "LateTick");

    Frame();
    ASSERT_EQ(g_calls.size(), 12u * 8);
    expectRound(60, "FixedTick");
    expectRound(72, "Tick");
    expectRound(84, "LateTick");
}

// Steps that InitializeOnlyManager does not override leave no entry, giving 3 + 2 + 2 + 2 + 2 = 11
// calls. The trace still reports it as started, and holds no entries for the tick steps.
TEST_F(LogicSystemTest, ManagerWithOnlyInitializeDoesNotStopTheOthers) {
    GameObject* host = GameObject::Create("Managers");
    auto* a = host->AddComponent<RecordingManager>();
    a->label = "A";
    auto* only = host->AddComponent<InitializeOnlyManager>();
    auto* b = host->AddComponent<RecordingManager>();
    b->label = "B";
    std::vector<std::string> traced;
    engine::Trace::SetListener([&](const nlohmann::json& j) {
        traced.push_back(j["event"].get<std::string>() + ":" + j["name"].get<std::string>());
    });
    MakeDispatcher({a, only, b});
    Frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Initialize", "InitOnly.Initialize", "B.Initialize", "A.Startup",
                                                 "B.Startup", "A.FixedTick", "B.FixedTick", "A.Tick", "B.Tick",
                                                 "A.LateTick", "B.LateTick"}));
    EXPECT_EQ(traced, (std::vector<std::string>{
                          "managerInitialized:RecordingManager", "managerInitialized:InitializeOnlyManager",
                          "managerInitialized:RecordingManager", "managerStarted:RecordingManager",
                          "managerStarted:InitializeOnlyManager", "managerStarted:RecordingManager"}));
}

struct OrderCase {
    const char* name;
    bool gameplayFirst;
    // Expected result: whether LevelManager ends up subscribed to the gameplay events and follows
    // play.
    bool levelSubscribed;
};

TEST_F(LogicSystemTest, LevelManagerNeedsGameplayManagerInitializedFirst) {
    const OrderCase cases[] = {{"documented order", true, true}, {"swapped", false, false}};
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, so each case repeats the reset to start without the
        // managers of the one before.
        engine::SceneRuntime::Reset();
        ClearManagerSlots();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
        GameObject* host = GameObject::Create("Managers");
        auto* gp = host->AddComponent<GameplayManager>();
        auto* lm = host->AddComponent<LevelManager>();
        // Components are added in the same order both times, so only the place in managerOrder
        // differs.
        if (c.gameplayFirst) MakeDispatcher({gp, lm});
        else MakeDispatcher({lm, gp});
        Frame();

        engine::Scene levelScene = engine::SceneManager::CreateScene("Level_01");
        GameObject::Create("Level", levelScene)->AddComponent<Level>()->length = 10;
        lm->LevelLoaded(levelScene, engine::LoadSceneMode::Additive);
        // The level is found in either order, so missing subscriptions in the swapped case do not
        // come from a failed load.
        ASSERT_NE(lm->GetLoadedLevel(), nullptr) << c.name;

        EXPECT_EQ(gp->RestartLevel.HasSubscribers(), c.levelSubscribed) << c.name;
        EXPECT_EQ(gp->GameOver.HasSubscribers(), c.levelSubscribed) << c.name;
        EXPECT_EQ(gp->ReachedCheckpoint.HasSubscribers(), c.levelSubscribed) << c.name;
        gp->PlaySelectedLevel();
        EXPECT_EQ(lm->isPlaying, c.levelSubscribed) << c.name;
        // The swapped order fails quietly: GameplayManager reaches playing in both cases while
        // isPlaying stays false.
        EXPECT_EQ(gp->GetGameplayState(), GameplayState::playing) << c.name;
    }
}

TEST_F(LogicSystemTest, EmptyEntryIsReportedAndSkipped) {
    std::vector<std::string> lines;
    engine::Log::SetSink([&](engine::LogLevel, std::string_view s) { lines.emplace_back(s); });
    GameObject* host = GameObject::Create("Managers");
    auto* a = host->AddComponent<RecordingManager>();
    a->label = "A";
    MakeDispatcher({nullptr, a});
    Frame();
    // Removed before the assertions, since a failed ASSERT returns at once and would leave the
    // sink pointing at a dead vector.
    engine::Log::SetSink(nullptr);
    // One line for activation and a full frame means the empty entry is reported once, not at each
    // of the five steps.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("managerOrder[0]"), std::string::npos);
    EXPECT_EQ(g_calls.front(), "A.Initialize");
    EXPECT_EQ(g_calls.size(), 5u);
}

} // namespace
