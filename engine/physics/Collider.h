#pragma once
#include "engine/core/Vector3.h"
#include "engine/physics/Geometry.h"
#include "engine/scene/Component.h"

namespace engine {

class Rigidbody;
struct Ray;
struct RaycastHit;

// Base of the collision shapes. Shapes take the world position, rotation and lossy scale of
// their transform; `center` is in the transform's local space. A collider takes part in
// physics while it is enabled and its object is active in the hierarchy.
class Collider : public Behaviour {
public:
    bool isTrigger = false;
    Vector3 center;

    ~Collider() override;

    // The nearest Rigidbody on this object or a parent; null when none.
    Rigidbody* attachedRigidbody() const;
    // World-space axis-aligned box around the current shape.
    Bounds bounds() const;
    Vector3 ClosestPoint(const Vector3& position) const;
    // Casts against this collider alone.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    // The shape at the transform's current pose.
    virtual geom::WorldShape ComputeWorldShape() const = 0;
    // The shape's own parameters, for change detection: center first, then the kind's fields.
    virtual void ShapeKey(float out[8]) const = 0;

    void OnEnable() override;
    void OnDisable() override;

    int proxyIndex() const { return m_proxy; }

private:
    friend class PhysicsWorld;
    int m_proxy = -1;
};

class BoxCollider : public Collider {
public:
    Vector3 size = Vector3::one();
    geom::WorldShape ComputeWorldShape() const override;
    void ShapeKey(float out[8]) const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    geom::WorldShape ComputeWorldShape() const override;
    void ShapeKey(float out[8]) const override;
};

// A capsule along one local axis: `direction` 0 = x, 1 = y, 2 = z. `height` includes both caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    geom::WorldShape ComputeWorldShape() const override;
    void ShapeKey(float out[8]) const override;
};

} // namespace engine
