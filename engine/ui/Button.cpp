/*
 * Turns pointer events into a button state and shows that state as a tint. HandleEvent only counts
 * pointers that are down and inside, or passes a click to Press. Update works the state out afresh
 * from those counts and IsInteractable, then moves the target graphic's tint towards its colour,
 * so a change in a CanvasGroup above needs no notification.
 */
#include "engine/ui/Button.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

bool Button::IsInteractable() const {
    return interactable && gameObject() && CanvasGroup::Evaluate(gameObject()).interactable;
}

Button::SelectionState Button::currentSelectionState() const {
    // Disabled is tested first, so it wins even while a pointer is held. A press dragged off the
    // button leaves m_down at 1 and m_inside at 0 and reads Normal; coming back makes it Pressed
    // again.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (m_down > 0 && m_inside > 0) return SelectionState::Pressed;
    if (m_inside > 0) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Button::Press() {
    if (IsInteractable() && isActiveAndEnabled()) onClick.Invoke();
}

bool Button::Handles(EventTriggerType type) const {
    return type == EventTriggerType::PointerDown || type == EventTriggerType::PointerUp ||
           type == EventTriggerType::PointerClick || type == EventTriggerType::PointerEnter ||
           type == EventTriggerType::PointerExit;
}

void Button::HandleEvent(EventTriggerType type, PointerEventData&) {
    switch (type) {
    case EventTriggerType::PointerDown: ++m_down; break;
    // Held at zero because OnDisable clears the counts, after which a release may arrive with no
    // press to match.
    case EventTriggerType::PointerUp: m_down = std::max(0, m_down - 1); break;
    case EventTriggerType::PointerEnter: ++m_inside; break;
    case EventTriggerType::PointerExit: m_inside = std::max(0, m_inside - 1); break;
    case EventTriggerType::PointerClick: Press(); break;
    default: break;
    }
}

Graphic* Button::Target() const {
    if (Graphic* g = targetGraphic.get()) return g;
    return GetComponent<Graphic>();
}

void Button::ApplyTint(bool instant) {
    Graphic* g = Target();
    if (!g || transition != Transition::ColorTint) return;
    Color want;
    switch (currentSelectionState()) {
    case SelectionState::Normal: want = colors.normalColor; break;
    case SelectionState::Highlighted: want = colors.highlightedColor; break;
    case SelectionState::Pressed: want = colors.pressedColor; break;
    case SelectionState::Disabled: want = colors.disabledColor; break;
    }
    want = want * colors.colorMultiplier;
    // Each step starts from the tint reached so far, so the fade slows down as it goes: at 0.02 s
    // a frame and a fadeDuration of 0.1, a step covers about a fifth of what remains. A zero,
    // negative or NaN duration sets the colour at once.
    if (instant || !(colors.fadeDuration > 0)) g->tint = want;
    else g->tint = Color::Lerp(g->tint, want, Time::unscaledDeltaTime / colors.fadeDuration + 1e-6f);
}

void Button::Start() { ApplyTint(true); }
void Button::Update() { ApplyTint(false); }

// The counts are cleared first so that the state cannot come out Pressed or Highlighted; the tint
// is set at once because no Update follows to finish a fade.
void Button::OnDisable() {
    m_down = m_inside = 0;
    ApplyTint(true);
}

ENGINE_ENUM_NAMED(Button::Transition, "Button.Transition") {
    type.Value("None", Button::Transition::None).Value("ColorTint", Button::Transition::ColorTint);
}
ENGINE_STRUCT(ColorBlock) {
    type.Field("normalColor", &ColorBlock::normalColor)
        .Field("highlightedColor", &ColorBlock::highlightedColor)
        .Field("pressedColor", &ColorBlock::pressedColor)
        .Field("disabledColor", &ColorBlock::disabledColor)
        .Field("colorMultiplier", &ColorBlock::colorMultiplier)
        .Field("fadeDuration", &ColorBlock::fadeDuration);
}
ENGINE_STRUCT_NAMED(UIEvent<>, "UIEvent") { type.Field("persistentCalls", &UIEvent<>::persistentCalls); }
ENGINE_COMPONENT(Button) {
    type.Base<Behaviour>()
        .Field("interactable", &Button::interactable)
        .Field("transition", &Button::transition)
        .Field("targetGraphic", &Button::targetGraphic)
        .Field("colors", &Button::colors)
        .Field("onClick", &Button::onClick)
        .Method("Press", &Button::Press);
}

} // namespace engine
