#pragma once
#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// One animated element of a popup: like MenuAnimation without the restart in "Waiting".
class PopupAnimation : public engine::Behaviour {
public:
    enum class moveState { PopIn = 0, PopOut = 1 };

    float popInDelay = 0, popOutDelay = 0;
    float popInTimer = 0, popOutTimer = 0;
    float popInDuration = 0, popOutDuration = 0;
    engine::Ref<engine::Animator> myAnimator;

    void Initialize();
    float PlayAnimation(moveState state);

    void OnEnable() override;
    void Update() override;
};
