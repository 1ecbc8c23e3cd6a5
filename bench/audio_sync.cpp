// Picture against sound on a real sound path: level 1 in the window on a private PulseAudio
// null sink, the recorded kicks against the traced beats (see tests/audiosync). One iteration
// per run; the counters are milliseconds of picture minus sound.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "audiosync/AudioSync.h"

namespace {

void BM_AudioSync(benchmark::State& state) {
    const audiosync::Run run = audiosync::Runs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(run.name);
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vorlen-audiosync-bench-" + std::to_string(getpid()))).string();
    audiosync::Result r;
    for (auto _ : state) r = audiosync::Measure(run, VORLEN_BINARY, VORLEN_MENU_SONG, dir);
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    std::filesystem::remove_all(dir);
    state.counters["mean_ms"] = r.meanMs;
    state.counters["max_ms"] = r.maxMs;
    state.counters["drift_ms"] = r.driftMs;
    state.counters["kicks"] = r.kicks;
    state.counters["beats"] = r.beats;
}
BENCHMARK(BM_AudioSync)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
