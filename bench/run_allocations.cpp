#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>
#include <vector>

#include "CountingAllocator.h"
#include "GameWorld.h"
#include "engine/input/Screen.h"
#include "engine/scene/Scene.h"
#include "game/ui/UIManager.h"

namespace {

constexpr int kLevels = 5;
constexpr int kWarmupFrames = 30; // after the run starts

// With VORLEN_ALLOC_BACKTRACE set, each counted allocation of a measured frame prints its call
// stack to stderr (addresses for addr2line), to find what allocates.
bool g_trace = false;
bool g_inTrace = false;
void TraceAllocation(std::size_t n) {
    if (!g_trace || g_inTrace) return;
    g_inTrace = true;
    void* frames[24];
    const int depth = backtrace(frames, 24);
    char line[64];
    const int len = std::snprintf(line, sizeof line, "-- allocation of %zu bytes\n", n);
    (void)!write(2, line, static_cast<std::size_t>(len));
    backtrace_symbols_fd(frames, depth, 2);
    g_inTrace = false;
}


// Heap allocations of each frame of a run of a level (the second argument) with no finger on the
// screen (the runner keeps its lane) after a short warm-up, while the run is playing. The goal
// is zero. With the first argument 1 the developer's spectator switch keeps the runner alive, so
// the frames cover the whole level (pickups, moving obstacles, the end) instead of ending at the
// first obstacle in the lane.
void BM_RunAllocationsPerFrame(benchmark::State& state) {
    bench::World world;
    if (!bench::StartRun(static_cast<int>(state.range(1)))) {
        state.SkipWithError("the run of the level did not start");
        return;
    }
    if (state.range(0) != 0) {
        if (!DebugManager::Instance) {
            state.SkipWithError("no DebugManager for the spectator switch");
            return;
        }
        DebugManager::Instance->spectatorMode = true;
    }
    for (int i = 0; i < kWarmupFrames; ++i) engine::Application::RunFrame();
    g_trace = std::getenv("VORLEN_ALLOC_BACKTRACE") != nullptr;
    std::uint64_t frames = 0, framesWithAllocations = 0, maxInFrame = 0;
    std::vector<std::uint64_t> perFrame;
    perFrame.reserve(static_cast<std::size_t>(state.max_iterations)); // before counting
    counting::Snapshot total;
    for (auto _ : state) {
        if (GameplayManager::Instance->GetGameplayState() != GameplayState::playing) {
            engine::Application::RunFrame(); // the run is over: those frames are not counted
            continue;
        }
        counting::onAllocation = TraceAllocation;
        const counting::Snapshot before = counting::Snapshot::Now();
        engine::Application::RunFrame();
        const counting::Snapshot d = counting::Snapshot::Now() - before;
        counting::onAllocation = nullptr;
        ++frames;
        total.allocations += d.allocations;
        total.bytes += d.bytes;
        if (d.allocations) ++framesWithAllocations;
        maxInFrame = std::max(maxInFrame, d.allocations);
        perFrame.push_back(d.allocations);
    }
    std::sort(perFrame.begin(), perFrame.end());
    auto at = [&](double q) {
        return perFrame.empty() ? 0.0 : static_cast<double>(perFrame[static_cast<std::size_t>(q * static_cast<double>(perFrame.size() - 1))]);
    };
    g_trace = false;
    const double n = frames ? static_cast<double>(frames) : 1;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["allocs_per_frame"] = static_cast<double>(total.allocations) / n;
    state.counters["bytes_per_frame"] = static_cast<double>(total.bytes) / n;
    state.counters["frames_allocating"] = static_cast<double>(framesWithAllocations);
    state.counters["max_allocs_in_frame"] = static_cast<double>(maxInFrame);
    state.counters["median_allocs"] = at(0.5);
    state.counters["p90_allocs"] = at(0.9);
    state.counters["percent_done"] = GameplayManager::Instance ? GameplayManager::Instance->GetPercentCompleted() * 100 : 0;
}
BENCHMARK(BM_RunAllocationsPerFrame)->Args({0, 1})->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAllocationsPerFrame)
    ->ArgsProduct({{1}, benchmark::CreateDenseRange(1, kLevels, 1)})
    ->Iterations(60 * 150)
    ->Unit(benchmark::kMicrosecond);

// Allocations of the frames from start-up to a started run, for scale beside the run's.
void BM_StartupToRunAllocations(benchmark::State& state) {
    for (auto _ : state) {
        const counting::Snapshot before = counting::Snapshot::Now();
        {
            bench::World world;
            if (!bench::StartRun(1)) {
                state.SkipWithError("the run of the level did not start");
                return;
            }
        }
        const counting::Snapshot d = counting::Snapshot::Now() - before;
        state.counters["allocations"] = static_cast<double>(d.allocations);
        state.counters["bytes"] = static_cast<double>(d.bytes);
    }
}
BENCHMARK(BM_StartupToRunAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
