/*
 * Polls the button every frame but touches the animator only when the interactable state differs
 * from `playing`, which remembers the last state applied.
 */
#include "game/presentation/DisableAnimationWithButton.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Button.h"

// Starting as playing makes the first Update switch the animator off if the button is not
// interactable. Without a button it simply stays enabled.
void DisableAnimationWithButton::Start() {
    if (animator) animator->SetEnabled(true);
    playing = true;
}

void DisableAnimationWithButton::Update() {
    if (!button) return;
    const bool interactable = button->IsInteractable();
    if (interactable && !playing) {
        playing = true;
        if (animator) animator->SetEnabled(true);
    } else if (!interactable && playing) {
        playing = false;
        if (animator) animator->SetEnabled(false);
    }
}

ENGINE_COMPONENT(DisableAnimationWithButton) {
    type.Base<engine::Behaviour>()
        .Field("animator", &DisableAnimationWithButton::animator)
        .Field("button", &DisableAnimationWithButton::button)
        .Field("playing", &DisableAnimationWithButton::playing);
}
