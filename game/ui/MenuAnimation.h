#pragma once
#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// One animated element of a menu. Its animator's bool "Active" means shown; its state "Waiting"
// is the hidden start pose.
class MenuAnimation : public engine::Behaviour {
public:
    enum class moveState { MoveIn = 0, MoveOut = 1 };

    float moveInDelay = 0, moveOutDelay = 0;
    float moveInTimer = 0, moveOutTimer = 0;
    float pushInDuration = 0, pushOutDuration = 0;
    engine::Ref<engine::Animator> myAnimator;

    void Initialize();
    // Seconds the move takes, delay included.
    float PlayAnimation(moveState state);
    bool HasMovedIn() const { return moveInTimer <= 0; }
    void ForceIn();

    void OnEnable() override;
    void Update() override;

    // Durations of the controller's clips: names with "Out" give `out`, else names with "In"
    // give `in`; a later match overwrites an earlier one.
    static void ClipDurations(const engine::Animator* animator, float extra, float& in, float& out);
};
