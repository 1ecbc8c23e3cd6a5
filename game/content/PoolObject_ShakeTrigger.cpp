/*
 * Sizes a pooled sphere trigger from its radius field during Setup, after the base has recorded
 * the pose; a missing collider is skipped.
 */
#include "game/content/PoolObject_ShakeTrigger.h"

#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"

void PoolObject_ShakeTrigger::Setup() {
    PoolObject::Setup();
    if (engine::SphereCollider* c = sphereCollider.get()) c->radius = radius;
}

ENGINE_COMPONENT(PoolObject_ShakeTrigger) {
    type.Base<PoolObject>()
        .Field("radius", &PoolObject_ShakeTrigger::radius)
        .Field("sphereCollider", &PoolObject_ShakeTrigger::sphereCollider);
}
