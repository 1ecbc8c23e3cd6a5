// Cost of the storage work the app loop does: one frame's commit of changed keys, a forced save,
// and opening a store of 100 keys.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqliteDb.h"
#include "platform/storage/SqlitePrefs.h"

namespace {

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string t = (std::filesystem::temp_directory_path() / "vorlen-bench-XXXXXX").string();
        if (char* p = ::mkdtemp(t.data())) path = p;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::string Key(int i) { return "LEVEL_" + std::to_string(i % 10) + "_stat" + std::to_string(i); }

// The second argument: 1 moves the log into the file on the store's own thread, 0 at a commit as
// SQLite does by itself (how the stores worked before). TMPDIR=/dev/shm takes the disk's syncs
// out and leaves the work of the processor.
void Checkpoints(benchmark::State& state, int arg) {
    const bool background = state.range(arg) != 0;
    storage::Database::SetBackgroundCheckpoints(background);
    state.SetLabel(background ? "background checkpoints" : "inline checkpoints");
}

void BM_PrefsFrameCommit(benchmark::State& state) {
    Checkpoints(state, 1);
    ScratchDir dir;
    SqlitePrefs prefs(dir.path);
    for (int i = 0; i < 100; ++i) prefs.SetInt(Key(i), 0);
    prefs.EndFrame();
    const int changed = static_cast<int>(state.range(0));
    int value = 1;
    for (auto _ : state) {
        for (int i = 0; i < changed; ++i) prefs.SetInt(Key(i), value);
        ++value;
        prefs.EndFrame();
    }
    state.counters["keys/frame"] = changed;
    state.counters["per key"] = benchmark::Counter(static_cast<double>(changed) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrefsFrameCommit)->ArgsProduct({{1, 10, 100}, {0, 1}})->ArgNames({"keys", "bg"});

void BM_CloudFrameCommit(benchmark::State& state) {
    Checkpoints(state, 1);
    ScratchDir dir;
    SqliteCloudStore cloud(dir.path / "data", dir.path / "cloud");
    for (int i = 0; i < 100; ++i) cloud.SetLong(Key(i), 0);
    cloud.EndFrame();
    const int changed = static_cast<int>(state.range(0));
    long long value = 1;
    for (auto _ : state) {
        for (int i = 0; i < changed; ++i) cloud.SetLong(Key(i), value);
        ++value;
        cloud.EndFrame();
    }
    state.counters["keys/frame"] = changed;
    state.counters["per key"] = benchmark::Counter(static_cast<double>(changed) * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CloudFrameCommit)->ArgsProduct({{1, 10, 100}, {0, 1}})->ArgNames({"keys", "bg"});

// A frame with nothing changed must cost next to nothing: it is every frame of a run.
void BM_PrefsIdleFrame(benchmark::State& state) {
    ScratchDir dir;
    SqlitePrefs prefs(dir.path);
    prefs.SetInt("k", 1);
    prefs.EndFrame();
    for (auto _ : state) prefs.EndFrame();
}
BENCHMARK(BM_PrefsIdleFrame);

void BM_PrefsSynchronisedSave(benchmark::State& state) {
    ScratchDir dir;
    SqlitePrefs prefs(dir.path);
    for (int i = 0; i < 100; ++i) prefs.SetInt(Key(i), 0);
    prefs.Save();
    int value = 1;
    for (auto _ : state) {
        prefs.SetInt(Key(0), value++);
        benchmark::DoNotOptimize(prefs.Save());
    }
}
BENCHMARK(BM_PrefsSynchronisedSave)->Unit(benchmark::kMicrosecond);

void BM_PrefsLoad100Keys(benchmark::State& state) {
    ScratchDir dir;
    {
        SqlitePrefs prefs(dir.path);
        for (int i = 0; i < 100; ++i) prefs.SetString(Key(i), std::string(40, 'v'));
    }
    for (auto _ : state) {
        SqlitePrefs prefs(dir.path);
        benchmark::DoNotOptimize(prefs.GetString(Key(99)));
    }
}
BENCHMARK(BM_PrefsLoad100Keys)->Unit(benchmark::kMicrosecond);

void BM_CloudLoad100Keys(benchmark::State& state) {
    ScratchDir dir;
    {
        SqliteCloudStore cloud(dir.path / "data", dir.path / "cloud");
        for (int i = 0; i < 100; ++i) cloud.SetString(Key(i), std::string(40, 'v'));
    }
    for (auto _ : state) {
        SqliteCloudStore cloud(dir.path / "data", dir.path / "cloud");
        benchmark::DoNotOptimize(cloud.GetString(Key(99)));
    }
}
BENCHMARK(BM_CloudLoad100Keys)->Unit(benchmark::kMicrosecond);

} // namespace
