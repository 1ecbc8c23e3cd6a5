/*
 * Forwards each trigger entry unfiltered, since HitTrigger does the null, tag and repeat checks;
 * without a rotator the contact is dropped.
 */
#include "game/content/LevelObject_Rotator_Collider.h"

#include "engine/reflect/Registry.h"
#include "game/content/LevelObject_Rotator.h"

void LevelObject_Rotator_Collider::OnTriggerEnter(engine::Collider* other) {
    if (rotator) rotator->HitTrigger(other);
}

ENGINE_COMPONENT(LevelObject_Rotator_Collider) {
    type.Base<engine::Behaviour>().Field("rotator", &LevelObject_Rotator_Collider::rotator);
}
