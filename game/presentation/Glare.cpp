#include "game/presentation/Glare.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"

void Glare::Start() {
    ray = engine::Ray();
    results[0] = engine::RaycastHit();
}

void Glare::SetNewPos(const engine::Vector3& position) { transform()->SetPosition(position); }

void Glare::FixedUpdate() {
    if (!targetTransform) return;
    engine::Transform* t = transform();
    const engine::Vector3 own = t->position();
    const engine::Vector3 target = targetTransform->position();
    t->SetPosition({own.x, own.y, target.z + 80});
    t->SetRotation(targetTransform->rotation());
    const engine::Vector3 from = t->position();
    const engine::Vector3 toTarget = target - from;
    const float distance = toTarget.magnitude() - 0.5f;
    int hits = 0;
    if (distance > 0) {
        ray = engine::Ray(from, toTarget);
        hits = engine::Physics::SphereCastNonAlloc(ray, 0.3f, results, 1, distance, layerMask);
    }
    if (animator) animator->SetBool("Active", hits == 0);
}

ENGINE_COMPONENT(Glare) {
    type.Base<engine::Behaviour>()
        .Field("animator", &Glare::animator)
        .Field("layerMask", &Glare::layerMask)
        .Field("targetTransform", &Glare::targetTransform);
}
