#include "game/ui/MenuAnimation.h"

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"

void MenuAnimation::ClipDurations(const engine::Animator* animator, float extra, float& in, float& out) {
    if (!animator || !animator->runtimeAnimatorController) return;
    for (const auto& clip : animator->runtimeAnimatorController->clips) {
        if (!clip) continue;
        if (clip->name.find("Out") != std::string::npos) out = clip->length + extra;
        else if (clip->name.find("In") != std::string::npos) in = clip->length + extra;
    }
}

void MenuAnimation::Initialize() {
    myAnimator = gameObject()->GetComponent<engine::Animator>();
    ClipDurations(myAnimator.get(), 0.03f, pushInDuration, pushOutDuration);
}

void MenuAnimation::SetActive(bool on) {
    if (myAnimator) myAnimator->SetBool("Active", on);
}

float MenuAnimation::PlayAnimation(moveState state) {
    if (state == moveState::MoveIn) {
        if (myAnimator) myAnimator->Play("Waiting", 0, 0);
        if (moveInDelay != 0) {
            SetActive(false);
            moveInTimer = moveInDelay;
        } else {
            SetActive(true);
        }
        return moveInDelay + pushInDuration;
    }
    if (moveOutDelay != 0) moveOutTimer = moveOutDelay;
    else SetActive(false);
    return moveOutDelay + pushOutDuration;
}

void MenuAnimation::ForceIn() {
    moveInTimer = 0;
    SetActive(true);
}

void MenuAnimation::OnEnable() {
    moveInTimer = 0;
    moveOutTimer = 0;
}

void MenuAnimation::Update() {
    const float dt = engine::Time::deltaTime;
    if (moveInTimer > 0) {
        moveInTimer -= dt;
        if (moveInTimer <= 0) {
            SetActive(true);
            moveInTimer = 0;
        }
    } else if (moveOutTimer > 0) {
        moveOutTimer -= dt;
        if (moveOutTimer <= 0) {
            SetActive(false);
            moveOutTimer = 0;
        }
    }
}

ENGINE_COMPONENT(MenuAnimation) {
    type.Base<engine::Behaviour>()
        .Field("moveInDelay", &MenuAnimation::moveInDelay)
        .Field("moveOutDelay", &MenuAnimation::moveOutDelay);
}
