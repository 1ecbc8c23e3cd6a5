// Physics cost against level size: one fixed step and one short ground probe with 100, 1,000
// and 10,000 static colliders around a moving kinematic player. "per_collider" is the time of
// one operation divided by the collider count: it falls as the count grows when the broad
// phase keeps the work flat. The ray is measured with and without syncing moved transforms.
#include <benchmark/benchmark.h>

#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

// Floor tiles in three lanes, every fourth tile with a trigger obstacle above it, as in a level.
GameObject* BuildLevel(int colliders) {
    SceneRuntime::Reset();
    Physics::ResetSettings();
    SceneManager::SetActiveScene(SceneManager::CreateScene("PhysicsBench"));
    for (int i = 0; i < colliders; ++i) {
        int row = i / 3, lane = i % 3 - 1;
        GameObject* go = GameObject::Create(i % 4 == 3 ? "Obstacle" : "Tile");
        bool obstacle = i % 4 == 3;
        go->transform()->localPosition = {lane * 1.5f, obstacle ? 0.5f : -0.5f, row * 1.5f};
        auto* b = go->AddComponent<BoxCollider>();
        b->size = obstacle ? Vector3(1, 1, 0.3f) : Vector3(1.5f, 1, 1.5f);
        b->isTrigger = obstacle;
    }
    GameObject* player = GameObject::Create("Player");
    player->AddComponent<Rigidbody>()->isKinematic = true;
    auto* c = player->AddComponent<CapsuleCollider>();
    c->isTrigger = true;
    c->radius = 0.3f;
    c->height = 1.8f;
    c->center = {0, 0.9f, 0};
    Physics::Simulate(0.02f);
    return player;
}

void Counters(benchmark::State& state, int colliders) {
    state.counters["colliders"] = colliders;
    state.counters["per_collider"] =
        benchmark::Counter(colliders, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Step(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    GameObject* player = BuildLevel(n);
    float z = 0;
    float end = static_cast<float>(n / 3) * 1.5f;
    for (auto _ : state) {
        z += 0.08f; // 4 units per second at 50 steps per second
        if (z > end) z = 0;
        player->transform()->localPosition = {0, 0, z};
        Physics::Simulate(0.02f);
    }
    Counters(state, n);
    SceneRuntime::Reset();
}

void BM_GroundProbe(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Physics::autoSyncTransforms = state.range(1) != 0;
    BuildLevel(n);
    Physics::autoSyncTransforms = state.range(1) != 0;
    RaycastHit hit[1];
    float z = 0;
    float end = static_cast<float>(n / 3) * 1.5f;
    for (auto _ : state) {
        z += 0.08f;
        if (z > end) z = 0;
        int hits = Physics::RaycastNonAlloc(Ray({0, 2, z}, {0, -1, 0.27f}), hit, 1, 3);
        benchmark::DoNotOptimize(hits);
    }
    Counters(state, n);
    Physics::ResetSettings();
    SceneRuntime::Reset();
}

void BM_DeathCast(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    BuildLevel(n);
    RaycastHit hits[20];
    float end = static_cast<float>(n / 3) * 1.5f;
    float z = 0;
    for (auto _ : state) {
        z += 0.08f;
        if (z > end) z = 0;
        int count = Physics::SphereCastNonAlloc({0, 3, z - 2}, 0.3f, {0, -0.5f, 1}, hits, 20, 2);
        benchmark::DoNotOptimize(count);
    }
    Counters(state, n);
    SceneRuntime::Reset();
}

} // namespace

BENCHMARK(BM_Step)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GroundProbe)->Args({100, 1})->Args({1000, 1})->Args({10000, 1})->Args({100, 0})->Args({1000, 0})->Args({10000, 0});
BENCHMARK(BM_DeathCast)->Arg(100)->Arg(1000)->Arg(10000);
