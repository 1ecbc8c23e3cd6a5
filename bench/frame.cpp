#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/LogicSystem.h"
#include "game/frame/Manager.h"

namespace {

class Spinner : public engine::Behaviour {
public:
    float angle = 0;
    void Update() override { angle += 90.0f * engine::Time::deltaTime; }
};

// One frame of the loop (dispatcher, fixed steps, update, late update, end of frame) over n
// plain Behaviours; the per-component counter is the frame cost divided by n.
void BM_Frame(benchmark::State& state) {
    const auto n = state.range(0);
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
    engine::Scene scene = engine::SceneManager::CreateScene("Bench");
    for (std::int64_t i = 0; i < n; ++i) engine::GameObject::Create("spinner", scene)->AddComponent<Spinner>();
    engine::Application::RunFrame(); // Start runs once, outside the measure
    for (auto _ : state) {
        engine::Application::RunFrame();
    }
    state.counters["per_component"] = benchmark::Counter(static_cast<double>(n),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    engine::Application::Shutdown();
    engine::SceneRuntime::Reset();
}

// The same spin as Spinner, as plain data on a component the engine does not update.
class SpinState : public engine::Component {
public:
    float angle = 0;
};

// A manager that drives its scene's SpinState components itself.
class SpinManager : public Manager {
public:
    std::vector<SpinState*> spinners;
    void Tick() override {
        const float step = 90.0f * engine::Time::deltaTime;
        for (SpinState* s : spinners) s->angle += step;
    }
};

// The other managers of the dispatcher: a little work on each step, as a timer would.
class IdleManager : public Manager {
public:
    float clock = 0;
    void FixedTick() override { clock += engine::Time::fixedDeltaTime; }
    void Tick() override { clock += engine::Time::deltaTime; }
    void LateTick() override { clock -= engine::Time::deltaTime; }
};

constexpr int kManagers = 12;

// Seconds per frame of the plain-Behaviour loop over n spinners, measured by hand so that the
// dispatcher variant can print its ratio to it.
double PlainFrameSeconds(std::int64_t n, int frames) {
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
    engine::Scene scene = engine::SceneManager::CreateScene("Plain");
    for (std::int64_t i = 0; i < n; ++i) engine::GameObject::Create("spinner", scene)->AddComponent<Spinner>();
    engine::Application::RunFrame();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) engine::Application::RunFrame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
    engine::Application::Shutdown();
    engine::SceneRuntime::Reset();
    return s;
}

// One frame of the loop with the game's dispatcher: a LogicSystem over 12 managers, one of
// which spins the n scene components. per_component is the frame cost divided by n;
// vs_behaviours is that frame's cost over the plain-Behaviour frame with the same n.
void BM_FrameLogicSystem(benchmark::State& state) {
    const auto n = state.range(0);
    const double plain = PlainFrameSeconds(n, n >= 10000 ? 200 : 5000);
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
    engine::Scene scene = engine::SceneManager::CreateScene("Bench");
    engine::GameObject* root = engine::GameObject::Create("logic", scene);
    root->SetActive(false); // the dispatcher's order is set before it wakes
    auto* logic = root->AddComponent<LogicSystem>();
    auto* spin = engine::GameObject::Create("spin", scene)->AddComponent<SpinManager>();
    logic->managerOrder.emplace_back(spin);
    for (int i = 1; i < kManagers; ++i)
        logic->managerOrder.emplace_back(engine::GameObject::Create("manager", scene)->AddComponent<IdleManager>());
    for (std::int64_t i = 0; i < n; ++i)
        spin->spinners.push_back(engine::GameObject::Create("spinner", scene)->AddComponent<SpinState>());
    root->SetActive(true);
    engine::Application::RunFrame(); // Startup runs once, outside the measure
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t frames = 0;
    for (auto _ : state) {
        engine::Application::RunFrame();
        ++frames;
    }
    const double mine = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / static_cast<double>(frames);
    state.counters["per_component"] = benchmark::Counter(static_cast<double>(n),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    state.counters["vs_behaviours"] = plain > 0 ? mine / plain : 0;
    engine::Application::Shutdown();
    engine::SceneRuntime::Reset();
}

} // namespace

BENCHMARK(BM_Frame)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_FrameLogicSystem)->Arg(1)->Arg(100)->Arg(10000);
