#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CountingAllocator.h"
#include "GameWorld.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "tools/chart/Chart.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Pages this thread has touched for the first time (minor faults) so far.
long PageFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// This thread's processor time: on a shared machine the wall clock also counts other work.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::size_t CountObjects(engine::Scene s) {
    std::vector<engine::GameObject*> roots;
    s.GetRootGameObjects(roots);
    std::size_t n = 0;
    std::function<void(const engine::Transform*)> walk = [&](const engine::Transform* t) {
        ++n;
        for (const engine::Transform* c : t->children()) walk(c);
    };
    for (engine::GameObject* r : roots) walk(r->transform());
    return n;
}

struct Loaded {
    double ms = 0;
    double cpuMs = 0;
    std::size_t objects = 0;
    bool ok = false;
    counting::Snapshot heap; // what the load allocated
    long faults = 0;
};

// One load of a scene text into a new scene beside the start-up scene, then its unloading
// (not timed). Trailing spaces make each text new to the loader, so nothing parsed before is
// reused: every load is a first load.
Loaded LoadOnce(const std::string& text, const std::string& label, int salt) {
    Loaded r;
    const std::string fresh = text + std::string(static_cast<std::size_t>(salt % 64 + 1), ' ');
    engine::Scene s = engine::SceneManager::CreateScene(label + "_" + std::to_string(salt));
    const counting::Snapshot h0 = counting::Snapshot::Now();
    const long f0 = PageFaults();
    const double c0 = CpuMs();
    const Clock::time_point t0 = Clock::now();
    r.ok = engine::SceneLoader::LoadText(fresh, label, s);
    const Clock::time_point t1 = Clock::now();
    r.cpuMs = CpuMs() - c0;
    r.heap = counting::Snapshot::Now() - h0;
    r.faults = PageFaults() - f0;
    r.ms = Ms(t0, t1);
    r.objects = CountObjects(s);
    engine::SceneManager::UnloadSceneAsync(s);
    engine::SceneRuntime::ProcessPendingOperations();
    return r;
}

// The same text read into a json document alone: the first step of the loader as it was
// built before, a floor under what that loader cost.
double DomParseMs(const std::string& text) {
    const Clock::time_point t0 = Clock::now();
    nlohmann::json doc = nlohmann::json::parse(text);
    const Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(doc);
    return Ms(t0, t1);
}

// The game at its main menu, with the prefabs of levels read once, as after a first level.
bool ReachMainMenu(std::optional<bench::World>& world, const std::string& warmText) {
    world.emplace();
    for (int i = 0; i < 600 && !(GameManager::Instance && LevelManager::Instance); ++i) engine::Application::RunFrame();
    for (int i = 0; i < 120; ++i) engine::Application::RunFrame();
    return GameManager::Instance && LoadOnce(warmText, "Warm", 0).ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Report(benchmark::State& state, std::vector<double> loads, std::vector<double> parses, const std::vector<double>& cpu,
            std::size_t objects) {
    state.counters["load_cpu_ms"] = Median(cpu);
    std::sort(loads.begin(), loads.end());
    std::sort(parses.begin(), parses.end());
    const double load = loads.empty() ? 0 : loads[loads.size() / 2];
    const double parse = parses.empty() ? 0 : parses[parses.size() / 2];
    state.counters["load_ms"] = load;
    state.counters["dom_parse_ms"] = parse;
    state.counters["load_vs_dom_parse"] = parse > 0 ? load / parse : 0;
    state.counters["objects"] = static_cast<double>(objects);
}

// A level scene of the game, built from its file: the median of the loads (load_ms) beside
// the json document parse of the same file (dom_parse_ms).
void BM_LevelSceneLoad(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    char name[32];
    std::snprintf(name, sizeof name, "scenes/Level_%02d.json", level);
    std::string text;
    if (!engine::Resources::ReadFile(engine::Resources::ResolveFile(name), text)) {
        state.SkipWithError("the level scene is not built");
        return;
    }
    std::optional<bench::World> world;
    if (!ReachMainMenu(world, text)) {
        state.SkipWithError("the game did not reach its main menu");
        return;
    }
    std::vector<double> loads, parses, cpu;
    std::size_t objects = 0;
    int salt = 1;
    for (auto _ : state) {
        const Loaded l = LoadOnce(text, name, salt++);
        if (!l.ok) {
            state.SkipWithError("the level did not load");
            return;
        }
        state.SetIterationTime(l.ms / 1000);
        loads.push_back(l.ms);
        cpu.push_back(l.cpuMs);
        objects = l.objects;
    }
    // After the loads, so that neither way's memory churn falls into the other's time.
    for (std::size_t i = 0; i < loads.size(); ++i) parses.push_back(DomParseMs(text));
    Report(state, loads, parses, cpu, objects);
}
BENCHMARK(BM_LevelSceneLoad)->Arg(1)->Arg(5)->Arg(8)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// Level 5's chart played `times` over in one track, compiled as the build compiles charts.
std::string RepeatedLevelScene(int times) {
    std::string chartText;
    if (!engine::Resources::ReadFile(engine::Resources::Root() + "/levels/05.chart", chartText)) return {};
    std::istringstream in(chartText);
    std::string line, bpm;
    std::vector<int> checkpoints;
    std::vector<std::string> rows;
    bool inTrack = false;
    while (std::getline(in, line)) {
        if (inTrack) {
            if (line == "end") break;
            rows.push_back(line);
        } else if (line.rfind("bpm ", 0) == 0) {
            bpm = line;
        } else if (line.rfind("checkpoint ", 0) == 0) {
            checkpoints.push_back(std::stoi(line.substr(11)));
        } else if (line == "track") {
            inTrack = true;
        }
    }
    const int length = static_cast<int>(rows.size());
    std::ostringstream c;
    c << bpm << "\nlength " << length * times << "\n";
    for (int k = 0; k < times; ++k) {
        if (k > 0) c << "checkpoint " << k * length << "\n";
        for (int t : checkpoints) c << "checkpoint " << k * length + t << "\n";
    }
    c << "track\n";
    for (int k = 0; k < times; ++k)
        for (const std::string& r : rows) c << r << "\n";
    c << "end\n";
    chart::Chart parsed;
    std::vector<chart::Diagnostic> errors;
    if (!chart::Parse(c.str(), parsed, errors)) {
        std::fprintf(stderr, "bench: chart: %s\n", errors.empty() ? "?" : chart::Format("repeated", errors.front()).c_str());
        return {};
    }
    return chart::BuildScene(parsed, "Level_05").dump();
}

// A level 100 times the size of level 5 (goal: under 1 s).
void BM_HundredfoldLevelLoad(benchmark::State& state) {
    const std::string small = RepeatedLevelScene(1);
    const std::string text = RepeatedLevelScene(static_cast<int>(state.range(0)));
    if (text.empty() || small.empty()) {
        state.SkipWithError("the repeated chart did not compile");
        return;
    }
    std::optional<bench::World> world;
    if (!ReachMainMenu(world, small)) {
        state.SkipWithError("the game did not reach its main menu");
        return;
    }
    std::vector<double> loads, parses, cpu;
    std::size_t objects = 0;
    counting::Snapshot heap;
    long firstFaults = -1;
    int salt = 1;
    for (auto _ : state) {
        const Loaded l = LoadOnce(text, "Level_Hundredfold", salt++);
        if (!l.ok) {
            state.SkipWithError("the level did not load");
            return;
        }
        state.SetIterationTime(l.ms / 1000);
        loads.push_back(l.ms);
        cpu.push_back(l.cpuMs);
        objects = l.objects;
        heap = l.heap;
        if (firstFaults < 0) firstFaults = l.faults;
    }
    for (std::size_t i = 0; i < loads.size(); ++i) parses.push_back(DomParseMs(text));
    // The first load in a process also pays for the memory it touches first.
    state.counters["first_load_ms"] = loads.empty() ? 0 : loads.front();
    state.counters["first_load_cpu_ms"] = cpu.empty() ? 0 : cpu.front();
    state.counters["first_load_page_faults"] = static_cast<double>(firstFaults);
    state.counters["allocs_per_object"] = objects ? static_cast<double>(heap.allocations) / static_cast<double>(objects) : 0;
    state.counters["bytes_per_object"] = objects ? static_cast<double>(heap.bytes) / static_cast<double>(objects) : 0;
    Report(state, loads, parses, cpu, objects);
    state.counters["megabytes"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_HundredfoldLevelLoad)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
