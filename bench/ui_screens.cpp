// Cost of the screen framework per frame: UIManager's tick over many registered screens with
// one menu and one popup shown, against the same tick with nothing shown, and a full cycle of
// pushing a menu in and a popup through.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/ui/Menu.h"
#include "game/ui/Popup.h"
#include "game/ui/UIManager.h"

namespace {

UIManager* Build(int screens) {
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    for (int i = 0; i < screens; ++i) {
        auto* m = engine::GameObject::Create("Menu")->AddComponent<Menu>();
        m->menuID = "M" + std::to_string(i);
        for (int e = 0; e < 4; ++e) {
            auto* el = engine::GameObject::Create("Element");
            el->transform()->SetParent(m->transform(), false);
            auto* a = el->AddComponent<MenuAnimation>();
            a->pushInDuration = a->pushOutDuration = 0.3f;
        }
        auto* p = engine::GameObject::Create("Popup")->AddComponent<Popup>();
        p->popupID = "P" + std::to_string(i);
        auto* w = engine::GameObject::Create("Window");
        w->transform()->SetParent(p->transform(), false);
        w->AddComponent<PopupAnimation>()->popInDuration = 0.2f;
    }
    auto* ui = engine::GameObject::Create("UI")->AddComponent<UIManager>();
    ui->Initialize();
    return ui;
}

void Advance(UIManager* ui, float dt) {
    engine::Time::deltaTime = engine::Time::unscaledDeltaTime = dt;
    engine::Time::unscaledTime += dt;
    ui->Tick();
    ui->LateTick();
}

void BM_TickShown(benchmark::State& state) {
    UIManager* ui = Build(static_cast<int>(state.range(0)));
    ui->PushIn("M0");
    ui->PopIn("P0", false);
    for (int i = 0; i < 60; ++i) Advance(ui, 1.0f / 60);
    for (auto _ : state) Advance(ui, 1.0f / 60);
    state.counters["shown"] = ui->IsAnyMenuActive() && ui->IsAnyPopupActive();
    engine::SceneRuntime::Reset();
}
BENCHMARK(BM_TickShown)->Arg(4)->Arg(16)->Arg(64);

void BM_TickIdle(benchmark::State& state) {
    UIManager* ui = Build(static_cast<int>(state.range(0)));
    for (auto _ : state) Advance(ui, 1.0f / 60);
    engine::SceneRuntime::Reset();
}
BENCHMARK(BM_TickIdle)->Arg(4)->Arg(16)->Arg(64);

// One menu replaced by the next and a popup shown and closed, frame by frame.
void BM_ScreenCycle(benchmark::State& state) {
    UIManager* ui = Build(8);
    int n = 0;
    for (auto _ : state) {
        ui->PushIn("M" + std::to_string(n++ % 8));
        ui->PopIn("P1", false);
        for (int i = 0; i < 40; ++i) Advance(ui, 1.0f / 60);
        ui->ClosePopup();
        for (int i = 0; i < 20; ++i) Advance(ui, 1.0f / 60);
    }
    state.counters["frames_per_cycle"] = 60;
    engine::SceneRuntime::Reset();
}
BENCHMARK(BM_ScreenCycle);

} // namespace
