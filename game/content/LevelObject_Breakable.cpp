/*
 * Breaks the wall on contact with an object tagged "Obstacle" and makes it whole again on Restart,
 * which reverses both the collider and the animator change.
 */
#include "game/content/LevelObject_Breakable.h"

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/content/LevelObject_Run.h"

void LevelObject_Breakable::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->gameObject()->CompareTag("Obstacle")) return;
    // Goes off in the same call as the trigger, without waiting for the break animation to play.
    if (breakCollider) breakCollider->SetEnabled(false);
    if (breakAnimator) breakAnimator->SetTrigger("Break");
}

void LevelObject_Breakable::Restart() {
    LevelObject::Restart();
    if (breakCollider) breakCollider->SetEnabled(true);
    if (LevelObject_Run::Initialized(breakAnimator)) breakAnimator->Play("Waiting");
}

ENGINE_COMPONENT(LevelObject_Breakable) {
    type.Base<LevelObject>()
        .Field("breakCollider", &LevelObject_Breakable::breakCollider)
        .Field("breakAnimator", &LevelObject_Breakable::breakAnimator);
}
