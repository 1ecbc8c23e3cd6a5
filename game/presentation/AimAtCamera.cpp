/*
 * Start measures the distance to the target once; each Update then places the object that far
 * along the target's forward axis and turns it to face away from the target.
 */
#include "game/presentation/AimAtCamera.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"

void AimAtCamera::Start() {
    if (aimTarget) distance = engine::Vector3::Distance(transform()->position(), aimTarget->position());
}

void AimAtCamera::Update() {
    if (!aimTarget) return;
    const engine::Vector3 origin = aimTarget->position();
    transform()->SetPosition(origin + aimTarget->forward() * distance);
    const engine::Vector3 dir = (transform()->position() - origin).normalized();
    // At distance 0 there is no direction to look along, so the rotation stays as it was.
    if (dir.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(dir));
}

ENGINE_COMPONENT(AimAtCamera) {
    type.Base<engine::Behaviour>().Field("aimTarget", &AimAtCamera::aimTarget).Field("distance", &AimAtCamera::distance);
}
