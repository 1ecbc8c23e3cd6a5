/*
 * Takes a pickup from landing to restart. The first contact with the player sets collected, starts
 * the pickup animation, stops the particle emission, reports to GameplayManager and queues a
 * sound; further contacts are ignored until Restart clears the flag. Restart also turns the
 * emission back on and returns the animator to its waiting state.
 */
#include "game/content/LevelObject_Collectable.h"

#include <string>

#include "engine/animation/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/content/LevelObject_Run.h"
#include "game/run/GameplayManager.h"

void LevelObject_Collectable::ObjectInPlace() {
    inPlace = true;
    if (collectableAnimator) collectableAnimator->SetBool("InPlace", true);
}

namespace {
// Longer than the short-string buffer: made once, not on every pickup.
const std::string kCrownSound = "sfx_collectable_crown";
const std::string kDiamondSound = "sfx_collectable_diamond";
} // namespace

void LevelObject_Collectable::OnTriggerEnter(engine::Collider* other) {
    if (collected || !other || !other->gameObject()->CompareTag("Player")) return;
    collected = true;
    if (collectableAnimator) collectableAnimator->SetTrigger("Collected");
    // Only the emission is switched off; the particle systems are neither stopped nor cleared
    // here.
    for (const auto& p : particles)
        if (p) p->emission.enabled = false;
    // Without a GameplayManager the pickup is not counted, but its animation and sound still run.
    GameplayManager* gp = GameplayManager::Instance;
    if (type == Type::crown) {
        if (gp) gp->CollectedCrown();
        LevelObject_Run::QueueSound(kCrownSound, nullptr);
    } else {
        if (gp) gp->CollectedDiamond();
        LevelObject_Run::QueueSound(kDiamondSound, nullptr);
    }
}

void LevelObject_Collectable::Restart() {
    LevelObject::Restart();
    for (const auto& p : particles)
        if (p) p->emission.enabled = true;
    collected = false;
    if (LevelObject_Run::Initialized(collectableAnimator)) {
        // Cleared before the jump to "Waiting", since a value left over from the last landing
        // could lead straight out of that state.
        collectableAnimator->SetBool("InPlace", false);
        collectableAnimator->Play("Waiting");
    }
}

ENGINE_ENUM_NAMED(LevelObject_Collectable::Type, "LevelObject_Collectable.Type") {
    type.Value("diamond", LevelObject_Collectable::Type::diamond).Value("crown", LevelObject_Collectable::Type::crown);
}

ENGINE_COMPONENT(LevelObject_Collectable) {
    type.Base<LevelObject>()
        .Field("type", &LevelObject_Collectable::type)
        .Field("collectableAnimator", &LevelObject_Collectable::collectableAnimator)
        .Field("particles", &LevelObject_Collectable::particles)
        .Runtime("collected", &LevelObject_Collectable::collected);
}
