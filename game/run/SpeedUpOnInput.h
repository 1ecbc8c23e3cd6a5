#pragma once
#include "engine/animation/Animator.h"
#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/ui/MenuAnimation.h"

// A tap during the death animation plays it three times as fast; once it has played out, a
// sped-up death brings its menu in at once instead of waiting for the menu's own delay.
class SpeedUpOnInput : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> speedUpAnimator; // has a state "Death"
    engine::Ref<MenuAnimation> menuAnimation;
    bool forceSpeedUp = false;

    void Restart();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static bool PrimaryPointerPressed();

    engine::Event<>::Token m_restartToken = 0;
    engine::Event<>::Token m_checkpointToken = 0;
    bool m_subscribed = false;
};
