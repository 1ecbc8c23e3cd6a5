// Presentation cost of one run frame: a background with pulsing, tinted and decor materials
// taking a beat every 20 frames, and a tutorial with 20 texts the camera passes. Reports the
// heap allocations per frame ("allocs_per_frame", expected 0 once running) from a counting
// allocator, and the share of the time the background and the tutorial take.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Text.h"
#include "game/presentation/Background.h"
#include "game/run/GameplayManager.h"
#include "game/run/TutorialHandler.h"

#include "CountingAllocator.h"

namespace {

using namespace engine;

struct Rig {
    GameplayManager* gp = nullptr;
    Background* bg = nullptr;
    TutorialHandler* tutorial = nullptr;
    Transform* camera = nullptr;
    std::vector<std::shared_ptr<Material>> keep;
};

Rig Build() {
    SceneRuntime::Reset();
    SceneManager::SetActiveScene(SceneManager::CreateScene("PresentationBench"));
    Rig r;
    r.gp = GameObject::Create("GameplayManager")->AddComponent<GameplayManager>();
    GameplayManager::Instance = r.gp;
    r.gp->currentState = GameplayState::playing;
    r.gp->gameplayDeltaTime = 1.0f / 60;
    r.bg = GameObject::Create("Background")->AddComponent<Background>();
    for (int i = 0; i < 10; ++i) {
        auto m = std::make_shared<Material>("Vorlen/WorldShader");
        r.keep.push_back(m);
        r.bg->backgroundMaterials.push_back(m);
        if (i < 6) r.bg->beatMaterials.push_back({m, i % 2 ? BeatManager::BeatType::first : BeatManager::BeatType::fourth});
        if (i >= 8) r.bg->decoreMaterials.push_back(m);
    }
    r.bg->skybox = GameObject::Create("Sky")->transform();
    r.bg->skyboxFollowTransform = GameObject::Create("Follow")->transform();
    r.bg->Restart();
    r.camera = GameObject::Create("Camera")->transform();
    r.tutorial = GameObject::Create("Tutorial")->AddComponent<TutorialHandler>();
    for (int i = 0; i < 20; ++i) {
        auto* go = GameObject::Create("Text");
        go->transform()->localPosition = {0, 2, 15.0f * static_cast<float>(i + 1)};
        TutorialHandler::TutorialText t;
        t.label = go->AddComponent<Text>();
        t.textTransform = go->transform();
        t.id = "Jump in <TIME>";
        r.tutorial->texts.push_back(t);
    }
    r.tutorial->Start();
    r.tutorial->playerCamera = r.camera;
    Time::unscaledDeltaTime = Time::deltaTime = 1.0f / 60;
    return r;
}

void BM_PresentationFrame(benchmark::State& state) {
    const bool counting = state.range(0) != 0;
    Rig r = Build();
    long long frame = 0;
    long long allocs = 0, frames = 0;
    for (auto _ : state) {
        const long long before = static_cast<long long>(counting::allocations.load(std::memory_order_relaxed));
        if (frame % 20 == 0) r.bg->Beat(BeatManager::BeatType{static_cast<int>((frame / 20) % 4)});
        // The camera runs one tile every 20 frames, and back to the start after 300 tiles.
        r.camera->localPosition.z = static_cast<float>(frame % 6000) * 1.5f / 20;
        r.bg->Update();
        if (counting) r.tutorial->Update();
        ++frame;
        allocs += static_cast<long long>(counting::allocations.load(std::memory_order_relaxed)) - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames ? frames : 1);
    state.SetLabel(counting ? "background+tutorial" : "background");
    GameplayManager::Instance = nullptr;
    SceneRuntime::Reset();
}
BENCHMARK(BM_PresentationFrame)->Arg(0)->Arg(1);

} // namespace
