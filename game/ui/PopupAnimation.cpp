#include "game/ui/PopupAnimation.h"

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "game/ui/MenuAnimation.h"

void PopupAnimation::Initialize() {
    myAnimator = gameObject()->GetComponent<engine::Animator>();
    MenuAnimation::ClipDurations(myAnimator.get(), 0, popInDuration, popOutDuration);
}

void PopupAnimation::SetActive(bool on) {
    if (myAnimator) myAnimator->SetBool("Active", on);
}

float PopupAnimation::PlayAnimation(moveState state) {
    if (state == moveState::PopIn) {
        if (popInDelay != 0) {
            SetActive(false);
            popInTimer = popInDelay;
        } else {
            SetActive(true);
        }
        return popInDelay + popInDuration;
    }
    if (popOutDelay != 0) popOutTimer = popOutDelay;
    else SetActive(false);
    return popOutDelay + popOutDuration;
}

void PopupAnimation::OnEnable() {
    popInTimer = 0;
    popOutTimer = 0;
}

void PopupAnimation::Update() {
    const float dt = engine::Time::deltaTime;
    if (popInTimer > 0) {
        popInTimer -= dt;
        if (popInTimer <= 0) {
            SetActive(true);
            popInTimer = 0;
        }
    } else if (popOutTimer > 0) {
        popOutTimer -= dt;
        if (popOutTimer <= 0) {
            SetActive(false);
            popOutTimer = 0;
        }
    }
}

ENGINE_COMPONENT(PopupAnimation) {
    type.Base<engine::Behaviour>()
        .Field("popInDelay", &PopupAnimation::popInDelay)
        .Field("popOutDelay", &PopupAnimation::popOutDelay);
}
