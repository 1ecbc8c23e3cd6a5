// test_game counts every operator new (CountingNew.h is in another of its files).
#include "AllocationCounter.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../frame/ManagerSlots.h"
#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/QuietAudioPlayer.h"
#include "StartRun.h"

namespace {

constexpr int kShippedLevels = 5;
constexpr int kWarmupFrames = 30;
constexpr int kCountedFrames = 3000;
constexpr int kCountedAfterRestart = 1000;

void ResetWorld() {
    engine::Application::Shutdown();
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    engine::Input::Reset();
    ClearManagerSlots();
}

// The whole game on the headless loop, from the start-up scene to a run of one shipped level
// started by a swipe up over the in-game menu, as a player does it.
class RunAllocationTest : public ::testing::TestWithParam<int> {
protected:
    FakePlatform fakes;
    QuietAudioPlayer quietAudio; // in place of the recording fake

    void SetUp() override {
        ResetWorld();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        // A test elsewhere may have left code-built stand-ins for the level scenes registered.
        for (int level = 1; level <= kShippedLevels; ++level) engine::SceneManager::RegisterSceneBuilder(SceneName(level), nullptr);
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        Platform::audio = &quietAudio;
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
        engine::SceneManager::LoadSceneAsync("Startup");
    }
    void TearDown() override {
        ResetWorld();
        engine::Log::SetSink(nullptr);
    }

    static std::string SceneName(int level) { return GameManager::LevelSceneName(level - 1); }

    // Selects and loads the level as the main menu's Play does, then swipes up until the run starts.
    static void StartRun(int level) { ASSERT_EQ(StartRunFromMenu(level), ""); }
};

struct Allocating {
    int frame;
    long count;
};

// Runs up to `frames` frames while the run plays; the frames that allocated, and how many ran.
std::vector<Allocating> AllocatingFrames(int frames, int& counted) {
    std::vector<Allocating> allocating;
    allocating.reserve(static_cast<std::size_t>(frames));
    counted = 0;
    for (int frame = 0; frame < frames; ++frame) {
        if (GameplayManager::Instance->GetGameplayState() != GameplayState::playing) break;
        const long before = testalloc::allocations.load();
        engine::Application::RunFrame();
        const long made = testalloc::allocations.load() - before;
        ++counted;
        if (made != 0) allocating.push_back({frame, made});
    }
    return allocating;
}

std::string Describe(const std::vector<Allocating>& allocating, int counted) {
    std::string where = std::to_string(allocating.size()) + " of " + std::to_string(counted) + " frames allocate:";
    for (std::size_t i = 0; i < allocating.size() && i < 10; ++i)
        where += " frame " + std::to_string(allocating[i].frame) + ": " + std::to_string(allocating[i].count) + ";";
    return where;
}

// After the first frames of a run nothing is created or destroyed: a frame makes no heap
// allocation, whatever the level shows (tiles flying in, pickups, hammers, lasers, the end),
// and a run started again after a restart reuses what the first one took.
TEST_P(RunAllocationTest, FramesOfARunAllocateNothing) {
    const int level = GetParam();
    {
        const long before = testalloc::allocations.load();
        // Kept beyond the block: a new and delete that nothing observes may be left out (clang does).
        static std::unique_ptr<int> probe;
        probe = std::make_unique<int>(level);
        ASSERT_GT(testalloc::allocations.load(), before) << "operator new is not counted in this program";
    }
    ASSERT_NO_FATAL_FAILURE(StartRun(level));
    ASSERT_NE(DebugManager::Instance, nullptr);
    // The developer's spectator switch keeps the runner alive in its lane through the level.
    DebugManager::Instance->spectatorMode = true;
    for (int i = 0; i < kWarmupFrames; ++i) engine::Application::RunFrame();
    GameplayManager* gp = GameplayManager::Instance;
    const float startPercent = gp->GetPercentCompleted();
    int counted = 0;
    const std::vector<Allocating> first = AllocatingFrames(kCountedFrames, counted);
    EXPECT_TRUE(first.empty()) << Describe(first, counted);
    EXPECT_EQ(counted, kCountedFrames) << "the run stopped playing early";
    // The frames covered a good part of the level, not a runner standing still.
    EXPECT_GT(gp->GetPercentCompleted() - startPercent, 0.3f);

    gp->SetState(GameplayState::restart);
    ASSERT_EQ(gp->GetGameplayState(), GameplayState::waiting);
    gp->PlaySelectedLevel();
    ASSERT_EQ(gp->GetGameplayState(), GameplayState::playing);
    for (int i = 0; i < kWarmupFrames; ++i) engine::Application::RunFrame();
    const float restartPercent = gp->GetPercentCompleted();
    EXPECT_LT(restartPercent, 0.05f) << "the restart put the runner back at the start";
    const std::vector<Allocating> again = AllocatingFrames(kCountedAfterRestart, counted);
    EXPECT_TRUE(again.empty()) << "after the restart, " << Describe(again, counted);
    EXPECT_EQ(counted, kCountedAfterRestart) << "the second run stopped playing early";
    EXPECT_GT(gp->GetPercentCompleted() - restartPercent, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, RunAllocationTest, ::testing::Range(1, kShippedLevels + 1),
                         [](const auto& p) { return "Level" + std::to_string(p.param); });

} // namespace
