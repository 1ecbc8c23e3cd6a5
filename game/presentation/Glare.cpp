/*
 * Each physics step moves the object ahead of the target, casts a small sphere back towards it and
 * sets the animator's bool by whether anything was hit. The move comes first, so that the cast
 * starts from the new position.
 */
#include "game/presentation/Glare.h"

#include "engine/animation/Animator.h"
#include "engine/core/Trace.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"

void Glare::Start() {
    ray = engine::Ray();
    results[0] = engine::RaycastHit();
    m_shown = -1;
}

void Glare::SetNewPos(const engine::Vector3& position) { transform()->SetPosition(position); }

void Glare::FixedUpdate() {
    if (!targetTransform) return;
    engine::Transform* t = transform();
    const engine::Vector3 own = t->position();
    const engine::Vector3 target = targetTransform->position();
    // Only z follows the target, so x and y stay as SetNewPos last set them: a target at z = 10
    // puts the glare at z = 90.
    t->SetPosition({own.x, own.y, target.z + 80});
    t->SetRotation(targetTransform->rotation());
    const engine::Vector3 from = t->position();
    const engine::Vector3 toTarget = target - from;
    // Ends the cast half a unit short, so that the target's own surroundings do not count: with a
    // radius of 0.3 the sphere stops 0.2 before the target's position.
    const float distance = toTarget.magnitude() - 0.5f;
    int hits = 0;
    if (distance > 0) {
        ray = engine::Ray(from, toTarget);
        // One result is enough, since any hit at all hides the glare.
        hits = engine::Physics::SphereCastNonAlloc(ray, 0.3f, results, 1, distance, layerMask);
    }
    if (animator) animator->SetBool("Active", hits == 0);
    // Traced on each change only, so that tests find the moments something passes the sun.
    const int shown = hits == 0 ? 1 : 0;
    // m_shown starts at -1, which matches neither state, so the first step counts as a change.
    if (shown != m_shown && engine::Trace::Enabled()) {
        const engine::Collider* by = shown ? nullptr : results[0].collider;
        engine::Trace::Emit(shown ? "glareShown" : "glareHidden", by ? by->gameObject()->name : std::string());
    }
    // Updated even with tracing off, so switching it on later emits nothing until the next change.
    m_shown = shown;
}

ENGINE_COMPONENT(Glare) {
    type.Base<engine::Behaviour>()
        .Field("animator", &Glare::animator)
        .Field("layerMask", &Glare::layerMask)
        .Field("targetTransform", &Glare::targetTransform);
}
