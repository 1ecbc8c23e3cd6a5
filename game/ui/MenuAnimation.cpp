/*
 * Plays one element's move after its delay and reports the time it takes, from which the menu
 * times the whole screen. Initialize must run before PlayAnimation, since it finds the animator
 * and reads the clip lengths; Update then steps the timers that ShowHide works on.
 */
#include "game/ui/MenuAnimation.h"

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "game/ui/ShowHide.h"

void MenuAnimation::ClipDurations(const engine::Animator* animator, float extra, float& in, float& out) {
    if (!animator || !animator->runtimeAnimatorController) return;
    for (const auto& clip : animator->runtimeAnimatorController->clips) {
        if (!clip) continue;
        // A name holding both words counts as "Out". With no match the caller's value stays as it
        // was.
        if (clip->name.find("Out") != std::string::npos) out = clip->length + extra;
        else if (clip->name.find("In") != std::string::npos) in = clip->length + extra;
    }
}

void MenuAnimation::Initialize() {
    myAnimator = gameObject()->GetComponent<engine::Animator>();
    ClipDurations(myAnimator.get(), 0.03f, pushInDuration, pushOutDuration);
}

float MenuAnimation::PlayAnimation(moveState state) {
    if (state == moveState::MoveIn) {
        // Puts the element in its hidden pose first, so the move in starts there even if it was
        // still shown.
        if (myAnimator) myAnimator->Play("Waiting", 0, 0);
        return ShowHide::Start(myAnimator.get(), true, moveInDelay, pushInDuration, moveInTimer);
    }
    return ShowHide::Start(myAnimator.get(), false, moveOutDelay, pushOutDuration, moveOutTimer);
}

void MenuAnimation::ForceIn() {
    // With the timer at zero HasMovedIn is true at once.
    moveInTimer = 0;
    ShowHide::SetShown(myAnimator.get(), true);
}

void MenuAnimation::OnEnable() {
    // Drops what was left when the object was disabled, so Update does not carry on an earlier
    // visit's move.
    moveInTimer = 0;
    moveOutTimer = 0;
}

void MenuAnimation::Update() { ShowHide::Step(myAnimator.get(), engine::Time::deltaTime, moveInTimer, moveOutTimer); }

ENGINE_COMPONENT(MenuAnimation) {
    type.Base<engine::Behaviour>()
        .Field("moveInDelay", &MenuAnimation::moveInDelay)
        .Field("moveOutDelay", &MenuAnimation::moveOutDelay);
}
