#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "GameWorld.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "game/run/Level.h"
#include "game/run/Player.h"
#include "tools/chart/Chart.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rows of a track the runner passes in the middle lane without a swipe: obstacles of several
// kinds in the outer lanes, pickups and blinking tiles, as a level spreads them.
constexpr const char* kPattern[] = {
    "spikes . block",
    "diamond . overhead",
    "breakable diamond spikes",
    ". . .",
    "block . disappearing",
    "overhead diamond .",
};
constexpr int kPatternRows = sizeof kPattern / sizeof kPattern[0];
// The stretch of run that is timed, in tiles: the same in every level.
constexpr int kFromTile = 6, kToTile = 18;

std::string ChartText(int tiles) {
    std::ostringstream c;
    c << "bpm 120\nlength " << tiles << "\ntrack\n";
    for (int t = 0; t < tiles; ++t) c << (t < 4 || t >= tiles - 6 ? ". . ." : kPattern[t % kPatternRows]) << "\n";
    c << "end\n";
    return c.str();
}

struct Window {
    double secondsPerFrame = 0;
    std::size_t objects = 0;
    bool ok = false;
};

// Loads a level of `tiles` rows beside the start-up scene, starts its run and times the frames
// while the runner crosses the timed stretch.
Window TimeLevel(int tiles) {
    Window w;
    chart::Chart parsed;
    std::vector<chart::Diagnostic> errors;
    if (!chart::Parse(ChartText(tiles), parsed, errors)) {
        std::fprintf(stderr, "bench: chart: %s\n", errors.empty() ? "?" : errors.front().message.c_str());
        return w;
    }
    const std::string text = chart::BuildScene(parsed, "Level_Bench").dump();
    bench::World world;
    for (int i = 0; i < 600 && !(GameManager::Instance && LevelManager::Instance && GameplayManager::Instance); ++i)
        engine::Application::RunFrame();
    for (int i = 0; i < 120; ++i) engine::Application::RunFrame();
    GameManager* gm = GameManager::Instance;
    LevelManager* lm = LevelManager::Instance;
    GameplayManager* gp = GameplayManager::Instance;
    if (!gm || !lm || !gp || gm->GetLevels().empty()) return w;
    gm->SelectLevel(&gm->GetLevels()[0], false);
    engine::Scene scene = engine::SceneManager::CreateScene("Level_Bench");
    if (!engine::SceneLoader::LoadText(text, "Level_Bench", scene)) return w;
    std::vector<engine::GameObject*> roots;
    scene.GetRootGameObjects(roots);
    Level* level = roots.empty() ? nullptr : roots.front()->GetComponent<Level>();
    if (!level) return w;
    lm->ForceLoadLevel(level, scene);
    w.objects = level->levelObjects.size();
    engine::Application::RunFrame();
    gp->PlaySelectedLevel();
    auto tile = [&] { return lm->player && lm->player->followRoot ? lm->player->followRoot->position().z / LevelManager::kTileLength : 0.0f; };
    for (int i = 0; i < 100000 && tile() < kFromTile; ++i) engine::Application::RunFrame();
    int frames = 0;
    const Clock::time_point t0 = Clock::now();
    while (tile() < kToTile && frames < 100000 && gp->GetGameplayState() == GameplayState::playing) {
        engine::Application::RunFrame();
        ++frames;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (gp->GetGameplayState() != GameplayState::playing || frames == 0) {
        std::fprintf(stderr, "bench: the run of %d tiles ended before tile %d\n", tiles, kToTile);
        return w;
    }
    w.secondsPerFrame = s / frames;
    w.ok = true;
    return w;
}

// A level's frame in a run against its size: the same kinds of objects spread along a longer
// track. vs_smallest is the frame's cost over that of the 100-object level, timed in turn with
// it (goal: at most 1.5); the median of the iterations' ratios.
void BM_LevelFrameAgainstSize(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    // About 4.6 objects stand on each tile of the pattern.
    auto tilesFor = [](int n) { return std::max(24, n * 10 / 46); };
    Window mine;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Window small = TimeLevel(tilesFor(100));
        mine = TimeLevel(tilesFor(objects));
        if (!mine.ok || !small.ok) {
            state.SkipWithError("the run did not cross the timed stretch");
            return;
        }
        state.SetIterationTime(mine.secondsPerFrame);
        ratios.push_back(mine.secondsPerFrame / small.secondsPerFrame);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["objects"] = static_cast<double>(mine.objects);
    state.counters["us_per_frame"] = mine.secondsPerFrame * 1e6;
    state.counters["vs_smallest"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_LevelFrameAgainstSize)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
