#pragma once
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Object.h"

namespace engine {
class Behaviour;
class Button;
class GameObject;
class Slider;
} // namespace engine
class UIManager;

// The keyboard's and a game controller's way through the menus: a focus that moves between the
// buttons and sliders of the screen shown (the popup when one is, else the menu), drawn as an
// outline around the focused control, and a key that presses a button as a tap would. Left and
// Right step a focused slider instead of moving the focus. It appears with the first focus key
// and goes when a finger or the mouse touches the screen. Candidates are the controls a tap at
// their centre would reach now, in reading order (rows from the top, each from the left). On
// the main menu Left and Right turn the carousel instead, and during a run the keys belong to
// the run (see GameKeys).
class MenuFocus {
public:
    // The outline, in the button's units: its distance outside the button and its width.
    static constexpr float kMargin = 8;
    static constexpr float kThickness = 6;
    engine::Color outlineColor{1.0f, 0.83f, 0.18f, 1.0f};

    // Reads this frame's keys; UIManager calls it once per frame after the screens' ticks.
    void Tick(UIManager& ui);
    // The focused button while the focus shows on one, else null.
    engine::Button* focused() const;
    // The focused slider while the focus shows on one, else null.
    engine::Slider* focusedSlider() const;
    // The focused control (a button or a slider) while the focus shows, else null.
    engine::Behaviour* focusedControl() const { return m_focused.get(); }
    // The controls the focus moves between on the shown screen, in order (recomputed).
    std::vector<engine::Behaviour*> Candidates(UIManager& ui) const;

private:
    engine::GameObject* ShownRoot(UIManager& ui) const;
    bool KeysBelongToTheRun(UIManager& ui) const;
    void Show(engine::Behaviour* control);
    void Hide();
    engine::GameObject* Outline();

    engine::Ref<engine::Behaviour> m_focused;
    engine::Ref<engine::GameObject> m_outline;
    std::string m_screen; // the screen the focus was on
};
