// One synchronised save and one synchronised load through CloudManager on the SQLite stores,
// with each frame's commit included, as the game pays for them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/persistence/CloudManager.h"
#include "platform/Platform.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqliteDb.h"
#include "platform/storage/SqlitePrefs.h"

namespace {

struct Stores {
    std::filesystem::path root;
    SqlitePrefs* prefs = nullptr;
    SqliteCloudStore* cloud = nullptr;
    CloudManager* cm = nullptr;

    Stores() {
        engine::Log::SetLevel(engine::LogLevel::warning);
        root = std::filesystem::temp_directory_path() / ("vorlen-bench-persistence-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        prefs = new SqlitePrefs(root / "data");
        cloud = new SqliteCloudStore(root / "data", root / "cloud");
        Platform::prefs = prefs;
        Platform::cloud = cloud;
        cm = engine::GameObject::Create("Cloud")->AddComponent<CloudManager>();
        cm->Initialize();
    }
    ~Stores() {
        engine::SceneRuntime::Reset();
        CloudManager::Instance = nullptr;
        Platform::prefs = nullptr;
        Platform::cloud = nullptr;
        delete cloud;
        delete prefs;
        std::filesystem::remove_all(root);
    }
    void EndFrame() {
        prefs->EndFrame();
        cloud->EndFrame();
    }
};

void BM_SynchronisedSave(benchmark::State& state) {
    Stores s;
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.cm->Save(++v, "LEVEL1_totalRetries", true));
        s.EndFrame();
    }
}
BENCHMARK(BM_SynchronisedSave);

void BM_SynchronisedLoad(benchmark::State& state) {
    Stores s;
    s.cm->Save(41, "LEVEL1_totalRetries", true);
    s.EndFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.cm->LoadInt("LEVEL1_totalRetries", true));
        s.EndFrame();
    }
}
BENCHMARK(BM_SynchronisedLoad);

// The same save with the frame commit left out: the difference to the first is the disk's share.
void BM_SynchronisedSaveWithoutCommit(benchmark::State& state) {
    Stores s;
    int v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(s.cm->Save(++v, "LEVEL1_totalRetries", true));
    s.EndFrame();
}
BENCHMARK(BM_SynchronisedSaveWithoutCommit);

// One synchronised save and one synchronised load with their frame's commits, before and after:
// bg 0 moves the stores' logs into their files at a commit as SQLite does by itself (how the
// stores worked before), bg 1 on each store's own thread. paced 1 leaves a 60 Hz frame between
// the saves, as the game does; paced 0 saves back to back, faster than a disk under load syncs,
// which brings the checkpoints back to the committing thread. TMPDIR=/dev/shm shows the work of
// the processor alone.
void BM_SynchronisedSaveAndLoad(benchmark::State& state) {
    const bool background = state.range(0) != 0, paced = state.range(1) != 0;
    storage::Database::SetBackgroundCheckpoints(background);
    Stores s;
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.cm->Save(++v, "LEVEL1_totalRetries", true));
        s.EndFrame();
        benchmark::DoNotOptimize(s.cm->LoadInt("LEVEL1_totalRetries", true));
        s.EndFrame();
        if (paced) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
            state.ResumeTiming();
        }
    }
    state.SetLabel(std::string(background ? "background" : "inline") + " checkpoints" + (paced ? ", 60 Hz" : ""));
    storage::Database::SetBackgroundCheckpoints(true);
}
BENCHMARK(BM_SynchronisedSaveAndLoad)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"bg", "paced"})
    ->Iterations(400)
    ->UseRealTime();

} // namespace
