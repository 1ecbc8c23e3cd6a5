#pragma once
#include "engine/core/Color.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Graphic;

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f; // seconds of unscaled time
};

// A pressable control. Its state is disabled when not interactable (its own flag and the
// CanvasGroups above), pressed while a pointer that went down on it is over it, highlighted
// while a pointer is over it, else normal; with the ColorTint transition targetGraphic's tint
// follows the state's colour. onClick fires on a click while interactable.
class Button : public Behaviour, public UIEventHandler {
public:
    enum class Transition { None, ColorTint };
    enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    Ref<Graphic> targetGraphic; // default: a Graphic on the same object
    ColorBlock colors;
    UIEvent<> onClick;

    bool IsInteractable() const;
    SelectionState currentSelectionState() const;
    // Calls onClick as a click would (when interactable); for scripts and tests.
    void Press();

    bool Handles(EventTriggerType type) const override;
    void HandleEvent(EventTriggerType type, PointerEventData& data) override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    Graphic* Target() const;
    void ApplyTint(bool instant);
    int m_down = 0, m_inside = 0;
};

} // namespace engine
