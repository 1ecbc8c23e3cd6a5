/*
 * Turns collider components into world-space shapes and ties them to the physics world: enabling
 * adds a collider there, disabling or destroying removes it. Each kind builds its WorldShape from
 * the transform's current pose on every call, with nothing cached here, and the bounds,
 * closest-point and raycast queries all run on that shape through the geom code. ShapeKey instead
 * writes the raw local parameters and leaves the transform out, so moving or scaling an object
 * does not change its key.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {
namespace {

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Zeroes the slots after the centre, so a kind that fills few of them still yields a fully defined
// key.
void KeyCenter(const Vector3& c, float out[8]) {
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
    for (int i = 3; i < 8; ++i) out[i] = 0;
}

} // namespace

ENGINE_COMPONENT(Collider) {
    type.Base<Behaviour>().Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center);
}
ENGINE_COMPONENT(BoxCollider) { type.Base<Collider>().Field("size", &BoxCollider::size); }
ENGINE_COMPONENT(SphereCollider) { type.Base<Collider>().Field("radius", &SphereCollider::radius); }
ENGINE_COMPONENT(CapsuleCollider) {
    type.Base<Collider>()
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
}

Collider::~Collider() {
    // Destruction without OnDisable (a scene reset) leaves no proxy behind and sends nothing.
    PhysicsWorld::Get().Remove(this, false);
}

void Collider::OnEnable() { PhysicsWorld::Get().Add(this); }
void Collider::OnDisable() { PhysicsWorld::Get().Remove(this, true); }

Rigidbody* Collider::attachedRigidbody() const { return GetComponentInParent<Rigidbody>(); }

Bounds Collider::bounds() const { return ComputeWorldShape().bounds(); }

Vector3 Collider::ClosestPoint(const Vector3& position) const {
    return geom::ClosestPoint(ComputeWorldShape(), position);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    // Normalising makes maxDistance and the reported distance world units, whatever the length of
    // ray.direction. A direction that normalises to zero is a miss, and on a miss the caller's hit
    // stays untouched.
    Vector3 d = ray.direction.normalized();
    if (d == Vector3::zero()) return false;
    RaycastHit h;
    if (!geom::Cast(ComputeWorldShape(), ray.origin, d, maxDistance, 0, h.distance, h.point, h.normal)) return false;
    h.collider = const_cast<Collider*>(this);
    hit = h;
    return true;
}

geom::WorldShape BoxCollider::ComputeWorldShape() const {
    const Transform* t = transform();
    geom::WorldShape s;
    s.kind = geom::WorldShape::Kind::box;
    s.center = t->TransformPoint(center);
    s.rotation = t->rotation();
    Vector3 sc = Vector3::Scale(size, t->lossyScale());
    // Negative scales or sizes must not reach the half extents, because the box code clamps
    // between -half and half. Size (2,1,1) at scale (-3,1,1) gives half (3,0.5,0.5).
    s.half = Vector3(std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)) * 0.5f;
    return s;
}

void BoxCollider::ShapeKey(float out[8]) const {
    KeyCenter(center, out);
    out[3] = size.x;
    out[4] = size.y;
    out[5] = size.z;
}

geom::WorldShape SphereCollider::ComputeWorldShape() const {
    const Transform* t = transform();
    Vector3 ls = t->lossyScale();
    geom::WorldShape s;
    s.kind = geom::WorldShape::Kind::sphere;
    s.center = t->TransformPoint(center);
    s.rotation = t->rotation();
    // The shape stays round under uneven scale by taking the largest absolute axis scale: radius
    // 0.5 at scale (1,-4,2) becomes 2.
    s.radius = std::fabs(radius) * std::max(MaxAbs(ls.x, ls.y), std::fabs(ls.z));
    return s;
}

void SphereCollider::ShapeKey(float out[8]) const {
    KeyCenter(center, out);
    out[3] = radius;
}

geom::WorldShape CapsuleCollider::ComputeWorldShape() const {
    const Transform* t = transform();
    Vector3 ls = t->lossyScale();
    // An out-of-range direction falls to the nearest valid axis, which also keeps the index into
    // the scale valid.
    int axis = std::clamp(direction, 0, 2);
    float axisScale = std::fabs(ls[axis]);
    // The cross-section stays circular, so the larger scale of the two axes across the capsule
    // sets the radius.
    float radiusScale = MaxAbs(ls[(axis + 1) % 3], ls[(axis + 2) % 3]);
    Vector3 localAxis = axis == 0 ? Vector3::right() : (axis == 1 ? Vector3::up() : Vector3::forward());
    geom::WorldShape s;
    s.kind = geom::WorldShape::Kind::capsule;
    s.center = t->TransformPoint(center);
    s.rotation = t->rotation();
    s.radius = std::fabs(radius) * radiusScale;
    // The height includes both caps, so it is held to at least two radii; at that limit a and b
    // coincide and the capsule acts as a sphere. Radius 0.5 and height 2 at unit scale put a and b
    // 0.5 either side of the centre.
    float h = std::max(std::fabs(height) * axisScale, 2 * s.radius);
    Vector3 w = s.rotation * localAxis * (h * 0.5f - s.radius);
    s.a = s.center - w;
    s.b = s.center + w;
    return s;
}

void CapsuleCollider::ShapeKey(float out[8]) const {
    KeyCenter(center, out);
    out[3] = radius;
    out[4] = height;
    out[5] = static_cast<float>(direction);
}

} // namespace engine
