// Cost of the end screen's UI per frame on the shipped start-up scene: the frame in which it
// opens with a run's results (its labels set, their text shaped and the canvas laid out),
// against a frame in which nothing on it changed, and a full re-layout after a resize.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "GameWorld.h"
#include "engine/input/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIQuery.h"
#include "game/ui/Menu_Endscreen.h"
#include "game/ui/UIManager.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Results {
    float percentage;
    int diamonds, crowns;
    const char* status;
};
// A failed run and a completed one, in turn, so every frame measured has new texts.
const Results kResults[2] = {{0.37f, 3, 1, "Level failed"}, {1.0f, 10, 3, "Level complete"}};

// The game at its end screen, which has moved in after a failed run.
struct EndScreenWorld {
    std::optional<bench::World> world;
    engine::Canvas* canvas = nullptr;
    Menu_Endscreen* screen = nullptr;

    EndScreenWorld() {
        world.emplace();
        for (int i = 0; i < 600 && !(UIManager::Instance && UIManager::Instance->GetActiveMenuID() == "MENU_MAINMENU"); ++i)
            engine::Application::RunFrame();
        GameplayManager* gp = GameplayManager::Instance;
        gp->percentageCompleted = kResults[0].percentage;
        gp->diamondsCollected = kResults[0].diamonds;
        gp->crownsCollected = kResults[0].crowns;
        UIManager::Instance->PushIn("MENU_ENDSCREEN");
        for (int i = 0; i < 600 && UIManager::Instance->GetActiveMenuID() != "MENU_ENDSCREEN"; ++i) engine::Application::RunFrame();
        screen = dynamic_cast<Menu_Endscreen*>(UIManager::Instance->GetActiveMenu().menu.get());
        if (engine::GameObject* ui = engine::UIQuery::Find("UI")) canvas = ui->GetComponent<engine::Canvas>();
        // The failed run's drain has run out; from here on only the benchmark changes texts.
        for (int i = 0; i < 300; ++i) engine::Application::RunFrame();
        if (canvas) canvas->UpdateLayout();
    }
    bool ok() const { return screen && canvas; }

    // What the screen's set-up writes when it opens with these results.
    void Show(const Results& r) {
        screen->percentage = r.percentage;
        screen->diamondsCollected = r.diamonds;
        screen->crownsCollected = r.crowns;
        if (screen->statusLabel) screen->statusLabel->text = r.status;
        screen->RefreshLevelInfo();
    }
};

void BM_EndscreenOpensWithResults(benchmark::State& state) {
    EndScreenWorld w;
    if (!w.ok()) {
        state.SkipWithError("the end screen did not come up");
        return;
    }
    int n = 0;
    double opening = 0, unchanged = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        w.Show(kResults[++n % 2]);
        w.canvas->UpdateLayout();
        const auto b = Clock::now();
        w.canvas->UpdateLayout();
        const auto c = Clock::now();
        opening += std::chrono::duration<double>(b - a).count();
        unchanged += std::chrono::duration<double>(c - b).count();
    }
    state.counters["opening_us"] = benchmark::Counter(opening * 1e6 / static_cast<double>(state.iterations()));
    state.counters["unchanged_us"] = benchmark::Counter(unchanged * 1e6 / static_cast<double>(state.iterations()));
    state.counters["opening_over_unchanged"] = unchanged > 0 ? opening / unchanged : 0;
}
BENCHMARK(BM_EndscreenOpensWithResults);

void BM_EndscreenFrameWithoutChange(benchmark::State& state) {
    EndScreenWorld w;
    if (!w.ok()) {
        state.SkipWithError("the end screen did not come up");
        return;
    }
    const engine::Canvas::LayoutStats before = w.canvas->layoutStats();
    for (auto _ : state) w.canvas->UpdateLayout();
    const engine::Canvas::LayoutStats& after = w.canvas->layoutStats();
    const double frames = static_cast<double>(state.iterations());
    // Work counted, not timed: what a frame with nothing changed goes through and recomputes.
    state.counters["objects_per_frame"] = static_cast<double>(after.nodesVisited - before.nodesVisited) / frames;
    state.counters["rects_computed_per_frame"] = static_cast<double>(after.rectsComputed - before.rectsComputed) / frames;
    state.counters["tree_rebuilds"] = static_cast<double>(after.planBuilds - before.planBuilds);
}
BENCHMARK(BM_EndscreenFrameWithoutChange);

// Every rectangle and text of the canvas laid out again: the screen flips between two phones.
void BM_EndscreenFullRelayout(benchmark::State& state) {
    EndScreenWorld w;
    if (!w.ok()) {
        state.SkipWithError("the end screen did not come up");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        engine::Screen::SetResolution(flip ? 1242 : 1080, flip ? 2208 : 1920);
        w.canvas->UpdateLayout();
    }
    engine::Screen::ResetToDefault();
}
BENCHMARK(BM_EndscreenFullRelayout);

// Both in one run: a full re-layout after a resize over the frame without change that follows it.
void BM_EndscreenRelayoutOverUnchanged(benchmark::State& state) {
    EndScreenWorld w;
    if (!w.ok()) {
        state.SkipWithError("the end screen did not come up");
        return;
    }
    bool flip = false;
    double relayout = 0, unchanged = 0;
    for (auto _ : state) {
        flip = !flip;
        engine::Screen::SetResolution(flip ? 1242 : 1080, flip ? 2208 : 1920);
        const auto a = Clock::now();
        w.canvas->UpdateLayout();
        const auto b = Clock::now();
        w.canvas->UpdateLayout();
        const auto c = Clock::now();
        relayout += std::chrono::duration<double>(b - a).count();
        unchanged += std::chrono::duration<double>(c - b).count();
    }
    engine::Screen::ResetToDefault();
    state.counters["relayout_us"] = benchmark::Counter(relayout * 1e6 / static_cast<double>(state.iterations()));
    state.counters["unchanged_us"] = benchmark::Counter(unchanged * 1e6 / static_cast<double>(state.iterations()));
    state.counters["relayout_over_unchanged"] = unchanged > 0 ? relayout / unchanged : 0;
}
BENCHMARK(BM_EndscreenRelayoutOverUnchanged);

// A whole headless frame of the game with the end screen up and nothing changing.
void BM_EndscreenWholeSteadyFrame(benchmark::State& state) {
    EndScreenWorld w;
    if (!w.ok()) {
        state.SkipWithError("the end screen did not come up");
        return;
    }
    for (auto _ : state) engine::Application::RunFrame();
}
BENCHMARK(BM_EndscreenWholeSteadyFrame);

} // namespace
