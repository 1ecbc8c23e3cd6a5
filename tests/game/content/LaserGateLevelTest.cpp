#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../frame/ManagerSlots.h"
#include "../run/RunRig.h"
#include "engine/animation/Animator.h"
#include "game/content/LevelDecore_Animated.h"
#include "game/persistence/PlayerStats.h"
#include "platform/fake/FakePlatform.h"

namespace {

using runrig::kTile;

// The compiled scenes, not a stand-in that another case may have left registered.
void UseCompiledLevels() {
    for (const char* name : {"Level_04", "Level_05", "Level_06"}) engine::SceneManager::RegisterSceneBuilder(name, nullptr);
}

struct GateCase {
    const char* name;
    const char* scene;
    int gateTile;
    int lane;
    bool dies;
    int wakeEarly = 0; // tiles before its own trigger that the gate is woken by hand
    float startTiles = 7; // where the runner is set down, in tiles before the gate
};

std::ostream& operator<<(std::ostream& os, const GateCase& c) { return os << c.name; }

// The shipped start-up scene and a compiled level scene with its laser gates: the runner is set
// down a few tiles before a gate in one lane and runs straight through it.
class LaserGateLevelTest : public ::testing::TestWithParam<GateCase> {
protected:
    FakePlatform fakes;
    LevelManager* lm = nullptr;
    GameplayManager* gp = nullptr;
    Player* player = nullptr;
    LevelDecore_Animated* gate = nullptr;
    bool died = false;

    void SetUp() override {
        ClearManagerSlots();
        runrig::ResetWorld();
        UseCompiledLevels();
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        runrig::StartLoop();
    }
    void TearDown() override {
        runrig::ResetWorld();
        ClearManagerSlots();
        engine::Log::SetSink(nullptr);
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }
    float Z() const { return player->followRoot->localPosition.z; }

    // Loads the level and starts the run with the runner in `lane`, `tiles` before the gate.
    void StartBefore(const GateCase& c, float tiles) {
        ASSERT_TRUE(engine::SceneManager::LoadScene("Startup").IsValid());
        lm = LevelManager::Instance;
        gp = GameplayManager::Instance;
        ASSERT_TRUE(lm && gp && lm->player);
        player = lm->player.get();
        lm->CheckLoadedLevel(c.scene);
        for (int i = 0; i < 30 && !(lm->GetLoadedLevel() && lm->loadedLevelScene.name() == c.scene); ++i) Frames(1);
        ASSERT_EQ(lm->loadedLevelScene.name(), c.scene);
        ASSERT_NE(lm->GetLoadedLevel(), nullptr);
        for (const auto& d : lm->GetLoadedLevel()->levelDecore)
            if (auto* g = dynamic_cast<LevelDecore_Animated*>(d.get()))
                if (static_cast<int>(std::floor(g->transform()->position().z / kTile)) == c.gateTile) gate = g;
        ASSERT_NE(gate, nullptr) << "a laser gate on tile " << c.gateTile;
        gp->PlayerDied.Subscribe([this] { died = true; });
        Frames(5);
        gp->PlaySelectedLevel();
        Frames(1);
        player->followRoot->localPosition.z = (static_cast<float>(c.gateTile) - tiles) * kTile;
        player->currentLane = c.lane;
        player->playerNode->localPosition.x = static_cast<float>(c.lane) * kTile;
    }
    bool Lit(int ray) const {
        return gate->animatedKillObjects.at(static_cast<std::size_t>(ray)).killCollider->gameObject()->activeInHierarchy();
    }
};

// A gate wakes as the runner's body reaches its trigger four tiles before it, on that beat,
// and lights one slot of its order per beat; what lights on the wake beat is lit again four
// beats later, as the runner passes. A runner in such a lane dies on the beam, one in another
// lane runs through; woken two beats early, the gate is dark in that lane as the runner passes.
TEST_P(LaserGateLevelTest, KillsInTheLitLaneOnly) {
    const GateCase& c = GetParam();
    StartBefore(c, c.startTiles);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(gate->active);
    const float wakeZ = static_cast<float>(c.gateTile - 4) * kTile;
    if (c.wakeEarly > 0) {
        while (Z() < wakeZ - static_cast<float>(c.wakeEarly) * kTile && gp->GetGameplayState() == GameplayState::playing) Frames(1);
        gate->OnTriggerEnter(player->playerCollider.get());
    }
    // Where the runner stood when each ray first showed its beam.
    float firstLit[3] = {-1, -1, -1};
    const float passed = (static_cast<float>(c.gateTile) + 1.5f) * kTile;
    while (!died && Z() < passed && gp->GetGameplayState() == GameplayState::playing) {
        Frames(1);
        for (int r = 0; r < 3; ++r)
            if (firstLit[r] < 0 && Lit(r)) firstLit[r] = Z();
    }
    EXPECT_EQ(died, c.dies) << "runner at tile " << Z() / kTile;
    if (c.dies) {
        EXPECT_NEAR(Z(), static_cast<float>(c.gateTile) * kTile + 0.75f, 0.5f) << "killed on the beam";
        EXPECT_TRUE(gate->indicatingHit);
    } else {
        EXPECT_GE(Z(), passed) << "ran on past the gate";
    }
    if (c.wakeEarly > 0) return;
    // Each slot lights on its beat, give or take the frames that the trigger contact, the
    // gate's clip and the ray's own animator each take to pass it on.
    const float step = player->runSpeed / 60.0f;
    const int type = static_cast<int>(gate->animationType);
    static constexpr int kFirstSlot[4][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 1}, {0, 1, 0}}; // slot of each ray
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE("ray " + std::to_string(r));
        ASSERT_GE(firstLit[r], 0);
        const float beatZ = wakeZ + static_cast<float>(kFirstSlot[type][r]) * kTile;
        EXPECT_GE(firstLit[r], beatZ - 0.01f);
        EXPECT_LE(firstLit[r], beatZ + 4 * step);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShippedGates, LaserGateLevelTest,
    ::testing::Values(GateCase{"Level04_EndsIn_LeftLaneDies", "Level_04", 105, -1, true},
                      GateCase{"Level04_EndsIn_MiddleLaneLives", "Level_04", 105, 0, false},
                      GateCase{"Level04_EndsIn_RightLaneDies", "Level_04", 105, 1, true},
                      GateCase{"Level04_EndsIn_WokenEarly_LeftLaneLives", "Level_04", 105, -1, false, 2},
                      GateCase{"Level04_EndsIn_FromTheCheckpoint_RightLaneDies", "Level_04", 105, 1, true, 0, 4},
                      GateCase{"Level04_EndsIn_FromTheCheckpoint_MiddleLaneLives", "Level_04", 105, 0, false, 0, 4},
                      GateCase{"Level05_RightToLeft_RightLaneDies", "Level_05", 105, 1, true},
                      GateCase{"Level05_RightToLeft_MiddleLaneLives", "Level_05", 105, 0, false},
                      GateCase{"Level05_EndsIn_RightLaneDies", "Level_05", 217, 1, true},
                      GateCase{"Level05_EndsIn_MiddleLaneLives", "Level_05", 217, 0, false},
                      GateCase{"Level06_MiddleOut_MiddleLaneDies", "Level_06", 105, 0, true},
                      GateCase{"Level06_MiddleOut_RightLaneLives", "Level_06", 105, 1, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The compiled gate runs its bar at the level's tempo: a slot of its clips is one beat.
TEST(LaserGateScene, GateAnimatorRunsAtTheLevelTempo) {
    ClearManagerSlots();
    runrig::ResetWorld();
    UseCompiledLevels();
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    for (const char* name : {"Level_04", "Level_05"}) {
        engine::Scene s = engine::SceneManager::LoadScene(name, engine::LoadSceneMode::Additive);
        ASSERT_TRUE(s.IsValid()) << name;
        std::vector<engine::GameObject*> roots;
        s.GetRootGameObjects(roots);
        ASSERT_FALSE(roots.empty());
        Level* level = roots.front()->GetComponent<Level>();
        ASSERT_NE(level, nullptr);
        int gates = 0;
        for (const auto& d : level->levelDecore)
            if (auto* g = dynamic_cast<LevelDecore_Animated*>(d.get())) {
                ++gates;
                EXPECT_FLOAT_EQ(g->GetComponent<engine::Animator>()->speed, level->levelBPM / 120.0f) << name;
            }
        EXPECT_GE(gates, 1) << name;
    }
    runrig::ResetWorld();
    ClearManagerSlots();
    engine::Log::SetSink(nullptr);
}

} // namespace
