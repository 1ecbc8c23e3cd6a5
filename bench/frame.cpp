#include <benchmark/benchmark.h>

#include <memory>

#include "engine/app/Application.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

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

} // namespace

BENCHMARK(BM_Frame)->Arg(1)->Arg(100)->Arg(10000);
