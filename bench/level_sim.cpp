#include <benchmark/benchmark.h>

#include <memory>

#include "GameWorld.h"
#include "engine/scene/SceneManager.h"
#include "game/run/Autoplay.h"

namespace {

// The longest shipped level (368 tiles at 170 BPM, 130 s).
constexpr int kLongestLevel = 8;

// The whole longest level played by the bot on the headless loop: simulated seconds per
// second of real time (goal: at least 500 on one core).
void BM_LongestLevelAgainstRealTime(benchmark::State& state) {
    double simulated = 0, wall = 0;
    bool perfect = true;
    for (auto _ : state) {
        bench::World world;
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
    bench::World world;
    engine::SceneManager::LoadScene("Startup");
    const std::string name = GameManager::LevelSceneName(kLongestLevel - 1);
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

// Unloading the longest level scene before its components have started (their Start is
// still queued), as a retry or a quit right after loading does.
void BM_UnloadLevelScene(benchmark::State& state) {
    bench::World world;
    engine::SceneManager::LoadScene("Startup");
    char name[16];
    std::snprintf(name, sizeof name, "Level_%02d", kLongestLevel);
    for (auto _ : state) {
        state.PauseTiming();
        engine::Scene s = engine::SceneManager::LoadScene(name, engine::LoadSceneMode::Additive);
        state.ResumeTiming();
        engine::SceneManager::UnloadSceneAsync(s);
        engine::Application::RunFrame();
    }
}
BENCHMARK(BM_UnloadLevelScene)->Unit(benchmark::kMillisecond);

} // namespace
