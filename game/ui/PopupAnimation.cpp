/*
 * Starts and steps one element's move in or out through ShowHide. Initialize has to run first, as
 * it fetches the animator and the clip durations; PlayAnimation then returns the seconds that
 * Popup adds to its clock to know when the move ends.
 */
#include "game/ui/PopupAnimation.h"

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "game/ui/MenuAnimation.h"
#include "game/ui/ShowHide.h"

void PopupAnimation::Initialize() {
    myAnimator = gameObject()->GetComponent<engine::Animator>();
    MenuAnimation::ClipDurations(myAnimator.get(), 0, popInDuration, popOutDuration);
}

float PopupAnimation::PlayAnimation(moveState state) {
    if (state == moveState::PopIn) return ShowHide::Start(myAnimator.get(), true, popInDelay, popInDuration, popInTimer);
    return ShowHide::Start(myAnimator.get(), false, popOutDelay, popOutDuration, popOutTimer);
}

// Timers left from an earlier showing must not carry over into this one.
void PopupAnimation::OnEnable() {
    popInTimer = 0;
    popOutTimer = 0;
}

void PopupAnimation::Update() { ShowHide::Step(myAnimator.get(), engine::Time::deltaTime, popInTimer, popOutTimer); }

ENGINE_COMPONENT(PopupAnimation) {
    type.Base<engine::Behaviour>()
        .Field("popInDelay", &PopupAnimation::popInDelay)
        .Field("popOutDelay", &PopupAnimation::popOutDelay);
}
