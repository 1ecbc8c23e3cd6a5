#include <benchmark/benchmark.h>

#include <memory>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/Autoplay.h"
#include "game/run/BeatManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "platform/Platform.h"
#include "platform/fake/FakeAnalytics.h"
#include "platform/fake/FakeAudioPlayer.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakeGameService.h"
#include "platform/fake/FakeLocalization.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakePrefs.h"
#include "platform/fake/FakeWebLinks.h"

namespace {

// The longest shipped level (128 tiles).
constexpr int kLongestLevel = 5;

struct World {
    FakePrefs prefs;
    FakeCloudStore cloud;
    FakeLocalization localization;
    FakeAnalytics analytics;
    FakeAudioPlayer audio;
    FakeNotifications notifications;
    FakeGameService gameService;
    FakeWebLinks webLinks;

    World() {
        Reset();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        prefs.SetInt(PlayerStats::hasSeenIntroKey, 1); // the menu, not the first-start intro
        Platform::prefs = &prefs;
        Platform::cloud = &cloud;
        Platform::localization = &localization;
        Platform::analytics = &analytics;
        Platform::audio = &audio;
        Platform::notifications = &notifications;
        Platform::gameService = &gameService;
        Platform::webLinks = &webLinks;
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
        engine::SceneManager::LoadSceneAsync("Startup");
    }
    ~World() {
        Reset();
        Platform::prefs = nullptr;
        Platform::cloud = nullptr;
        Platform::localization = nullptr;
        Platform::analytics = nullptr;
        Platform::audio = nullptr;
        Platform::notifications = nullptr;
        Platform::gameService = nullptr;
        Platform::webLinks = nullptr;
        engine::Log::SetSink(nullptr);
    }
    static void Reset() {
        engine::Application::Shutdown();
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        GameplayManager::Instance = nullptr;
        LevelManager::Instance = nullptr;
        BeatManager::Instance = nullptr;
        DebugManager::Instance = nullptr;
        GameManager::Instance = nullptr;
    }
};

// The whole longest level played by the bot on the headless loop: simulated seconds per
// second of real time (goal: at least 200 on one core).
void BM_LongestLevelAgainstRealTime(benchmark::State& state) {
    double simulated = 0, wall = 0;
    bool perfect = true;
    for (auto _ : state) {
        World world;
        Autoplay::PlayOptions o;
        o.level = kLongestLevel;
        o.progress = false;
        const nlohmann::json r = Autoplay::Play(o);
        simulated += r.value("simulatedSeconds", 0.0);
        wall += r.value("wallSeconds", 0.0);
        perfect = perfect && r.value("perfectRun", false);
    }
    state.counters["realtime_ratio"] = wall > 0 ? simulated / wall : 0;
    state.counters["perfect"] = perfect ? 1 : 0;
}
BENCHMARK(BM_LongestLevelAgainstRealTime)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading the longest level scene additively beside the start-up scene, and unloading it.
void BM_LoadLevelScene(benchmark::State& state) {
    World world;
    engine::SceneManager::LoadScene("Startup");
    char name[16];
    std::snprintf(name, sizeof name, "Level_%02d", kLongestLevel);
    for (auto _ : state) {
        engine::Scene s = engine::SceneManager::LoadScene(name, engine::LoadSceneMode::Additive);
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        engine::SceneManager::UnloadSceneAsync(s);
        engine::Application::RunFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLevelScene)->Unit(benchmark::kMillisecond);

} // namespace
