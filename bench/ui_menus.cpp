// Cost of one main-menu frame against the number of transition tiles, while the tiles move
// (covering) and while the carousel is idle; the two side by side show what the tile pass costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/UIManager.h"

namespace {

struct Rig {
    Menu_MainMenu* menu = nullptr;
    UIManager* ui = nullptr;
};

// Makes a menu with the given number of tiles and pushes it in through a fresh UIManager. The menu
// gets its id first, since PushIn asks for it by that id.
Rig Build(int tiles) {
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    Rig r;
    r.menu = engine::GameObject::Create("MainMenu")->AddComponent<Menu_MainMenu>();
    r.menu->menuID = "MENU_MAINMENU";
    r.menu->transitionDuration = 1e9f; // stays in its covering half
    auto material = std::make_shared<engine::Material>();
    for (int i = 0; i < tiles; ++i) {
        auto* t = engine::GameObject::Create("Tile");
        // Spreads the tiles evenly from x = -20 to just short of 20: with 16 tiles the step is 2.5
        // and the last stands at 17.5.
        t->transform()->localPosition = {-20.0f + 40.0f * static_cast<float>(i) / static_cast<float>(tiles), 0, 0};
        t->AddComponent<engine::MeshRenderer>()->sharedMaterials = {material};
        r.menu->transitionHexagons.push_back({t->transform(), 0});
    }
    r.ui = engine::GameObject::Create("UI")->AddComponent<UIManager>();
    r.ui->Initialize();
    r.ui->PushIn("MENU_MAINMENU");
    return r;
}

// Steps the clock by hand at 60 frames a second and ticks only the UI manager, so the rest of a
// game frame is not measured.
void Frame(UIManager* ui) {
    engine::Time::deltaTime = engine::Time::unscaledDeltaTime = 1.0f / 60;
    engine::Time::unscaledTime += 1.0 / 60;
    ui->Tick();
}

void BM_MainMenuCovering(benchmark::State& state) {
    Rig r = Build(static_cast<int>(state.range(0)));
    for (auto _ : state) Frame(r.ui);
    // Reports the menu's flag after the last frame, to show which state was measured.
    state.counters["covering"] = r.menu->transitionIn;
    engine::SceneRuntime::Reset();
}
BENCHMARK(BM_MainMenuCovering)->Arg(16)->Arg(64)->Arg(256);

void BM_MainMenuIdle(benchmark::State& state) {
    Rig r = Build(static_cast<int>(state.range(0)));
    // Replaces the huge duration from Build. The 120 untimed frames make 2 s, well past the 0.3 s
    // transition.
    r.menu->transitionDuration = 0.3f;
    for (int i = 0; i < 120; ++i) Frame(r.ui);
    for (auto _ : state) Frame(r.ui);
    state.counters["covering"] = r.menu->transitionIn;
    engine::SceneRuntime::Reset();
}
BENCHMARK(BM_MainMenuIdle)->Arg(16)->Arg(64)->Arg(256);

} // namespace
