// Particle cost: one frame's step of 100 systems holding 200 live particles each (emitting,
// ageing and dying at a steady rate), with and without the over-lifetime modules the renderer
// reads. "per_particle" is the time of one step divided by the live particle count.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"

using namespace engine;

namespace {

constexpr int kSystems = 100;
constexpr int kParticles = 200;
constexpr float kFrame = 1.0f / 60.0f;

std::vector<ParticleSystem*> g_systems;

int Build(bool world, bool shaped) {
    g_systems.clear();
    SceneRuntime::Reset();
    SceneManager::SetActiveScene(SceneManager::CreateScene("ParticleBench"));
    for (int i = 0; i < kSystems; ++i) {
        GameObject* go = GameObject::Create("Fx");
        go->transform()->localPosition = {static_cast<float>(i % 10), 0, static_cast<float>(i / 10)};
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->randomSeed = static_cast<std::uint32_t>(i + 1);
        ps->main.maxParticles = kParticles;
        ps->main.startLifetime = 1;
        ps->main.gravityModifier = 0.5f;
        ps->main.simulationSpace = world ? ParticleSystemSimulationSpace::World : ParticleSystemSimulationSpace::Local;
        ps->emission.rateOverTime = kParticles * 1.2f; // a little more than fits: the cap holds it at 200
        ps->shape.shapeType = ParticleSystemShapeType::Sphere;
        if (shaped) {
            ps->colorOverLifetime.enabled = ps->sizeOverLifetime.enabled = true;
            ps->colorOverLifetime.color.colorKeys = {{Color::white(), 0}, {Color(1, 1, 1, 0), 1}};
            ps->sizeOverLifetime.size = AnimationCurve::Linear(0, 0.5f, 1, 1.5f);
        }
        ps->Play();
        g_systems.push_back(ps);
    }
    for (int f = 0; f < 120; ++f) ParticleSystem::UpdateAll(kFrame, kFrame);
    return kSystems * kParticles;
}

void BM_UpdateAll(benchmark::State& state) {
    const int live = Build(state.range(0) != 0, false);
    for (auto _ : state) ParticleSystem::UpdateAll(kFrame, kFrame);
    state.counters["per_particle"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
    SceneRuntime::Reset();
}
BENCHMARK(BM_UpdateAll)->Arg(0)->Arg(1)->ArgName("world")->Unit(benchmark::kMicrosecond);

// What a renderer pays on top of the step to read every particle's drawn colour and size.
void BM_UpdateAndReadShaped(benchmark::State& state) {
    const int live = Build(false, true);
    float sink = 0;
    for (auto _ : state) {
        ParticleSystem::UpdateAll(kFrame, kFrame);
        for (ParticleSystem* ps : g_systems)
            for (const Particle& p : ps->particles()) sink += ps->GetCurrentColor(p).a + ps->GetCurrentSize(p);
    }
    state.counters["per_particle"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(sink);
    SceneRuntime::Reset();
}
BENCHMARK(BM_UpdateAndReadShaped)->Unit(benchmark::kMicrosecond);

} // namespace
