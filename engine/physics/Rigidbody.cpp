/*
 * Ties a body's membership in the physics world's body list to its enabled state, and leaves its
 * position entirely to the transform.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_COMPONENT(Rigidbody) {
    type.Base<Component>()
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("velocity", &Rigidbody::velocity);
}

// The world holds plain Rigidbody pointers, so a body has to leave it before its memory goes.
Rigidbody::~Rigidbody() { PhysicsWorld::Get().RemoveBody(this); }

Vector3 Rigidbody::position() const { return transform()->position(); }
void Rigidbody::MovePosition(const Vector3& worldPosition) { transform()->SetPosition(worldPosition); }

void Rigidbody::OnEnable() { PhysicsWorld::Get().AddBody(this); }
void Rigidbody::OnDisable() { PhysicsWorld::Get().RemoveBody(this); }

} // namespace engine
