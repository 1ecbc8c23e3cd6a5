/*
 * Saves a pooled copy's parent, rotation and scale in Setup and puts them back in Restart. Setup
 * must run while the copy sits under its pool root, since Restart returns it to whatever parent
 * Setup saw.
 */
#include "game/content/PoolObject.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

void PoolObject::Setup() {
    engine::Transform* t = transform();
    objectRoot = t->parent();
    startRot = t->rotation();
    startScale = t->localScale;
}

void PoolObject::Restart() {
    engine::Transform* root = objectRoot.get();
    // An empty root leaves the copy as it is, still active if it was.
    if (!root) return;
    engine::Transform* t = transform();
    t->SetRotation(startRot);
    t->localScale = startScale;
    t->SetParent(root, true);
    gameObject()->SetActive(false);
}

ENGINE_COMPONENT(PoolObject) {
    type.Base<engine::Behaviour>()
        .Field("objectRigidbody", &PoolObject::objectRigidbody)
        .Field("objectParticleSystem", &PoolObject::objectParticleSystem);
}
