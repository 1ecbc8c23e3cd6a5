/*
 * Turns a frame's keys into one step on the shown screen: show the focus, move it, step a slider
 * or press a button. Tick first drops the focus if no screen is shown, the run owns the keys or a
 * touch begins, and it builds the candidate list only when a focus key is down. The focus is
 * m_focused plus a single outline object, which Show moves under the focused control and Hide
 * switches off.
 */
#include "game/ui/MenuFocus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIQuery.h"
#include "game/frame/GameKeys.h"
#include "game/ui/Menu.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/Popup.h"
#include "game/ui/UIManager.h"

namespace {

using engine::KeyCode;

bool AnyDown(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys)
        if (engine::Input::GetKeyDown(k)) return true;
    return false;
}

bool TouchBegan() {
    for (const engine::Touch& t : engine::Input::touches())
        if (t.phase == engine::TouchPhase::Began) return true;
    return false;
}

} // namespace

// m_focused holds either kind of control; the cast gives null for the other kind and when there is
// no focus.
engine::Button* MenuFocus::focused() const { return dynamic_cast<engine::Button*>(m_focused.get()); }
engine::Slider* MenuFocus::focusedSlider() const { return dynamic_cast<engine::Slider*>(m_focused.get()); }

// The popup is asked first because it lies over the menu. Null makes Tick hide the focus.
engine::GameObject* MenuFocus::ShownRoot(UIManager& ui) const {
    if (ui.IsAnyPopupActive()) return ui.GetActivePopup().root.get();
    if (ui.IsAnyMenuActive()) return ui.GetActiveMenu().root.get();
    return nullptr;
}

// A popup takes the keys even during a run, and so does the in-game menu while it is paused.
bool MenuFocus::KeysBelongToTheRun(UIManager& ui) const {
    if (ui.IsAnyPopupActive()) return false;
    const auto* ingame = dynamic_cast<const Menu_Ingame*>(ui.GetActiveMenu().menu.get());
    return ingame && !ingame->paused;
}

std::vector<engine::Behaviour*> MenuFocus::Candidates(UIManager& ui) const {
    std::vector<engine::Behaviour*> controls;
    engine::GameObject* root = ShownRoot(ui);
    if (!root) return controls;
    std::vector<engine::Button*> buttons;
    root->GetComponentsInChildren<engine::Button>(buttons);
    std::vector<engine::Slider*> sliders;
    root->GetComponentsInChildren<engine::Slider>(sliders);
    struct Placed {
        engine::Behaviour* control;
        engine::Rect rect;
    };
    std::vector<Placed> placed;
    auto place = [&placed](engine::Behaviour* c) {
        const engine::UIElementInfo info = engine::UIQuery::Inspect(c->gameObject());
        // A control without width or height is left out even if it passes the hit test.
        if (info.hitTestable && info.rect.width > 0 && info.rect.height > 0) placed.push_back({c, info.rect});
    };
    for (engine::Button* b : buttons) place(b);
    for (engine::Slider* s : sliders) place(s);
    // Rows from the top: a button whose middle lies within another's height shares its row.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        const float ay = a.rect.center().y, by = b.rect.center().y;
        // y grows upwards here. With heights 80 and 60 the tolerance is 30: centres at 500 and 480
        // share a row and are ordered by x, while 500 and 460 are two rows with 500 first.
        const float tolerance = 0.5f * std::min(a.rect.height, b.rect.height);
        if (std::fabs(ay - by) > tolerance) return ay > by;
        return a.rect.center().x < b.rect.center().x;
    });
    for (const Placed& p : placed) controls.push_back(p.control);
    return controls;
}

engine::GameObject* MenuFocus::Outline() {
    // Built at the first Show and reused from then on, rather than once per control.
    if (m_outline) return m_outline.get();
    engine::GameObject* outline = engine::GameObject::Create("KeyboardFocus");
    auto* r = outline->AddComponent<engine::RectTransform>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    // The anchors stretch it over its parent and sizeDelta adds to that size: a control of 200 by
    // 80 gets an outline of 216 by 96, and it fits the next control without new numbers.
    r->sizeDelta = {2 * kMargin, 2 * kMargin};
    // Four bars around the inside of that rectangle: bottom, top, left, right.
    const struct {
        // The anchors stretch a bar along one edge, where the size adds 0; across it the size is
        // the thickness, and the pivot on that edge makes the bar grow inwards.
        engine::Vector2 anchorMin, anchorMax, pivot, size;
    } bars[] = {
        {{0, 0}, {1, 0}, {0.5f, 0}, {0, kThickness}},
        {{0, 1}, {1, 1}, {0.5f, 1}, {0, kThickness}},
        {{0, 0}, {0, 1}, {0, 0.5f}, {kThickness, 0}},
        {{1, 0}, {1, 1}, {1, 0.5f}, {kThickness, 0}},
    };
    for (const auto& b : bars) {
        engine::GameObject* bar = engine::GameObject::Create("Edge");
        auto* br = bar->AddComponent<engine::RectTransform>();
        br->anchorMin = b.anchorMin;
        br->anchorMax = b.anchorMax;
        br->pivot = b.pivot;
        br->sizeDelta = b.size;
        auto* image = bar->AddComponent<engine::Image>();
        image->color = outlineColor;
        // The bars lie over the control, and as raycast targets they could take its taps and make
        // it fail the hit test used in Tick.
        image->raycastTarget = false;
        bar->transform()->SetParent(outline->transform(), false);
    }
    m_outline = outline;
    return outline;
}

void MenuFocus::Show(engine::Behaviour* control) {
    m_focused = control;
    engine::GameObject* outline = Outline();
    // The last child of the control: drawn over it and its label.
    outline->transform()->SetParent(control->transform(), false);
    outline->SetActive(true);
}

void MenuFocus::Hide() {
    m_focused = nullptr;
    // The outline stays under its last control, switched off, until the next Show moves it.
    if (m_outline) m_outline->SetActive(false);
}

void MenuFocus::Tick(UIManager& ui) {
    engine::GameObject* root = ShownRoot(ui);
    // A reference, and assigned only on a change: a steady frame allocates nothing.
    const std::string& screen = ui.IsAnyPopupActive() ? ui.GetActivePopupID() : ui.GetActiveMenuID();
    const bool newScreen = screen != m_screen;
    // Stored before the returns below, so a screen that opened during a touch or a run is not
    // taken for new again later.
    if (newScreen) m_screen = screen;
    if (!root || KeysBelongToTheRun(ui) || TouchBegan()) {
        Hide();
        return;
    }
    const bool shift = engine::Input::GetKey(KeyCode::LeftShift) || engine::Input::GetKey(KeyCode::RightShift);
    const bool pages = !ui.IsAnyPopupActive() && dynamic_cast<const Menu_MainMenu*>(ui.GetActiveMenu().menu.get());
    const bool tab = engine::Input::GetKeyDown(KeyCode::Tab);
    int move = 0, sideways = 0;
    // Down and Tab go forward in reading order, Up and Shift+Tab back. If both come in one frame
    // the later test wins and the focus goes back.
    if (AnyDown({KeyCode::DownArrow, KeyCode::GamepadDown}) || (tab && !shift)) move = 1;
    if (AnyDown({KeyCode::UpArrow, KeyCode::GamepadUp}) || (tab && shift)) move = -1;
    if (!pages && AnyDown({KeyCode::RightArrow, KeyCode::GamepadRight})) sideways = 1;
    if (!pages && AnyDown({KeyCode::LeftArrow, KeyCode::GamepadLeft})) sideways = -1;
    engine::Slider* slider = focusedSlider();
    // A focused slider takes Left and Right as its steps.
    if (!slider && move == 0) move = sideways;
    const bool press = GameKeys::Pressed(GameKeys::Action::press);

    if (newScreen) Hide(); // a new screen starts from its own default
    // Stands after the Hide, so the old screen's focus goes at once even if the new one is still
    // moving in.
    if (!ui.IsInputEnabled()) return; // nothing is pressed or moved while a screen moves

    // A slider that fails the hit test is not stepped; the checks below then drop the focus unless
    // another focus key is down.
    if (slider && sideways != 0 && engine::UIQuery::Inspect(slider->gameObject()).hitTestable) {
        slider->Step(sideways);
        return;
    }
    const bool focusKey = move != 0 || press;
    if (!focusKey) {
        // A focused button that went away (hidden, covered) takes the focus with it.
        if (m_focused && !engine::UIQuery::Inspect(m_focused->gameObject()).hitTestable) Hide();
        return;
    }
    const std::vector<engine::Behaviour*> candidates = Candidates(ui);
    if (candidates.empty()) {
        Hide();
        return;
    }
    // Not found means either no focus yet or a focused control that has left the list. In both
    // cases this key only shows the focus: even the press key presses nothing.
    const auto at = std::find(candidates.begin(), candidates.end(), m_focused.get());
    if (at == candidates.end()) {
        // The first key shows the focus on the button nearest the middle of the screen.
        const engine::Vector2 middle(engine::Screen::width * 0.5f, engine::Screen::height * 0.5f);
        engine::Behaviour* best = candidates.front();
        float bestDistance = std::numeric_limits<float>::max();
        for (engine::Behaviour* b : candidates) {
            const float d = (engine::UIQuery::Inspect(b->gameObject()).center - middle).magnitude();
            // Strictly less, so of two equally near controls the first in reading order wins.
            if (d < bestDistance) {
                bestDistance = d;
                best = b;
            }
        }
        Show(best);
        return;
    }
    // A press wins over a move in the same frame, and on a slider it does nothing.
    if (press) {
        if (auto* button = dynamic_cast<engine::Button*>(*at)) button->Press();
        return;
    }
    const int n = static_cast<int>(candidates.size());
    // The remainder of a negative number is negative in C++, hence the second + n: with 4
    // controls, back from 0 gives (-1 + 4) % 4 = 3, and forward from 3 gives 0.
    const int next = ((static_cast<int>(at - candidates.begin()) + move) % n + n) % n;
    Show(candidates[static_cast<std::size_t>(next)]);
}
