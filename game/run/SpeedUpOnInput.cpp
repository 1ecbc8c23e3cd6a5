/*
 * Watches the animator's "Death" state on layer 0 and raises its speed when the player presses.
 * The press is remembered in forceSpeedUp, which lets Update bring the menu in when the animation
 * has ended. Restart undoes both and runs on the gameplay's restart and checkpoint events.
 */
#include "game/run/SpeedUpOnInput.h"

#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/run/GameplayManager.h"

void SpeedUpOnInput::Start() {
    GameplayManager* gp = GameplayManager::Instance;
    // The flag keeps a second Start from subscribing twice.
    if (m_subscribed || !gp) return;
    // The handlers hold a Ref and test it, so an event does nothing once the component is gone.
    engine::Ref<SpeedUpOnInput> self(this);
    m_restartToken = gp->RestartLevel.Subscribe([self] {
        if (self) self->Restart();
    });
    m_checkpointToken = gp->MoveToCheckpoint.Subscribe([self] {
        if (self) self->Restart();
    });
    m_subscribed = true;
}

void SpeedUpOnInput::OnDestroy() {
    if (m_subscribed && GameplayManager::Instance) {
        GameplayManager::Instance->RestartLevel.Unsubscribe(m_restartToken);
        GameplayManager::Instance->MoveToCheckpoint.Unsubscribe(m_checkpointToken);
    }
    m_subscribed = false;
}

bool SpeedUpOnInput::PrimaryPointerPressed() {
    if (engine::Input::GetMouseButtonDown(0)) return true;
    const auto& touches = engine::Input::touches();
    // Only the first touch in the list counts.
    return !touches.empty() && touches.front().phase == engine::TouchPhase::Began;
}

void SpeedUpOnInput::Update() {
    engine::Animator* animator = speedUpAnimator.get();
    if (!animator || !animator->isInitialized()) return;
    const engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    if (!state.IsName("Death")) return;
    if (PrimaryPointerPressed()) {
        animator->speed = 3;
        forceSpeedUp = true;
    }
    // normalizedTime reaches 1 when the state has played through once. A menu whose moveInTimer is
    // 0 is left alone.
    if (state.normalizedTime >= 1 && forceSpeedUp && menuAnimation && menuAnimation->moveInTimer != 0)
        menuAnimation->ForceIn();
}

void SpeedUpOnInput::Restart() {
    if (speedUpAnimator) speedUpAnimator->speed = 1;
    forceSpeedUp = false;
}

ENGINE_COMPONENT(SpeedUpOnInput) {
    type.Base<engine::Behaviour>()
        .Field("speedUpAnimator", &SpeedUpOnInput::speedUpAnimator)
        .Field("menuAnimation", &SpeedUpOnInput::menuAnimation)
        .Field("forceSpeedUp", &SpeedUpOnInput::forceSpeedUp)
        .Method("Restart", &SpeedUpOnInput::Restart);
}
