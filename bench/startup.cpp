#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "GameWorld.h"
#include "engine/core/Trace.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrameLimit = 60 * 60;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs frames until the trace shows `event` naming `name`; the frames it took, or -1.
int FramesUntil(const char* event, const char* name) {
    bool seen = false;
    engine::Trace::SetListener([&](const nlohmann::json& j) {
        if (j.value("event", "") == event && j.value("name", "") == name) seen = true;
    });
    int frames = 0;
    while (!seen && frames < kFrameLimit) {
        engine::Application::RunFrame();
        ++frames;
    }
    engine::Trace::SetListener(nullptr);
    return seen ? frames : -1;
}

// From the splash scene to the first screen: the main menu, or on a first start the intro
// scene. The headless loop runs the splash's simulated seconds as fast as it can.
void StartupTo(benchmark::State& state, bool seenIntro, const char* event, const char* name) {
    int frames = 0;
    std::optional<bench::World> world;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset(); // shutting the last one down is not start-up
        state.ResumeTiming();
        world.emplace(seenIntro, "Splash");
        frames = FramesUntil(event, name);
        if (frames < 0) {
            state.SkipWithError((std::string("no ") + event + " " + name + " after the frame limit").c_str());
            return;
        }
    }
    state.counters["frames"] = frames;
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
void BM_StartupToMainMenu(benchmark::State& state) { StartupTo(state, true, "menuPushed", "MENU_MAINMENU"); }
void BM_StartupToIntro(benchmark::State& state) { StartupTo(state, false, "sceneLoaded", "Level_Intro"); }
BENCHMARK(BM_StartupToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupToIntro)->Unit(benchmark::kMillisecond)->Iterations(5);

// Selecting a level from the main menu until its scene is loaded and the run waits for the
// swipe: the game's own load path, with the frames it spans. The counter load_vs_direct is
// that time over a bare synchronous load of the same scene.
void BM_LevelLoad(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const std::string name = GameManager::LevelSceneName(level - 1);
    double game = 0, direct = 0;
    int frames = 0;
    std::optional<bench::World> world;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset();
        world.emplace();
        if (FramesUntil("menuPushed", "MENU_MAINMENU") < 0) {
            state.SkipWithError("the main menu did not show");
            return;
        }
        GameManager* gm = GameManager::Instance;
        if (!gm || static_cast<int>(gm->GetLevels().size()) < level) {
            state.SkipWithError("the level is not in the catalogue");
            return;
        }
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        gm->SelectLevel(&gm->GetLevels()[static_cast<std::size_t>(level - 1)], true);
        frames = 0;
        for (bool ready = false; !ready && frames < kFrameLimit; ++frames) {
            engine::Application::RunFrame();
            LevelManager* lm = LevelManager::Instance;
            GameplayManager* gp = GameplayManager::Instance;
            ready = lm && lm->GetLoadedLevel() && lm->loadedLevelScene.name() == name && gp &&
                    gp->GetGameplayState() == GameplayState::waiting;
        }
        const Clock::time_point t1 = Clock::now();
        state.PauseTiming();
        if (frames >= kFrameLimit) {
            state.SkipWithError("the level did not load");
            return;
        }
        game += Seconds(t0, t1);
        const Clock::time_point d0 = Clock::now();
        engine::Scene s = engine::SceneManager::LoadScene(name, engine::LoadSceneMode::Additive);
        const Clock::time_point d1 = Clock::now();
        benchmark::DoNotOptimize(s);
        direct += Seconds(d0, d1);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["load_vs_direct"] = direct > 0 ? game / direct : 0;
}
BENCHMARK(BM_LevelLoad)->Arg(1)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
