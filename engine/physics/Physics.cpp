/*
 * Holds the layer name table and forwards the static physics calls to the single PhysicsWorld. The
 * single-hit queries ask the world for a buffer of one, which yields the nearest hit; the buffer
 * queries pass the caller's array and capacity straight through. Overloads that take a Ray unpack
 * it and call the origin and direction form or the world directly. Lookups, renames and the reset
 * all work on the same name table.
 */
#include "engine/physics/Physics.h"

#include <array>

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Transform.h"

namespace engine {
namespace {

// The table is a function-local static, built on first use, so it is ready even when another
// static initialiser asks for a layer. Slots not set here, such as 3, stay empty and count as
// unnamed.
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}

} // namespace

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

// Each known name sets the bit of its index: {"Default", "Water"} gives 1 | 16 = 17. Repeated
// names change nothing.
int LayerMask::GetMask(std::initializer_list<std::string_view> layerNames) {
    int mask = 0;
    for (std::string_view n : layerNames) {
        int l = NameToLayer(n);
        // An unknown name comes back as -1, which must not reach the shift.
        if (l >= 0) mask |= 1 << l;
    }
    return mask;
}

// Scans upwards, so when two layers share a name the lower index wins.
int LayerMask::NameToLayer(std::string_view layerName) {
    // Without this an empty name would match the first unnamed slot.
    if (layerName.empty()) return -1;
    const auto& names = LayerNames();
    for (int i = 0; i < 32; ++i)
        if (names[static_cast<std::size_t>(i)] == layerName) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    return LayerNames()[static_cast<std::size_t>(layer)];
}

// Duplicate names are accepted, and an empty name makes the layer unnamed again.
bool Physics::SetLayerName(int layer, const std::string& name) {
    if (layer < 0 || layer >= 32) return false;
    LayerNames()[static_cast<std::size_t>(layer)] = name;
    return true;
}

// The defaults are written out again because the table's initialiser runs just once. Clearing all
// slots first drops custom names on the other layers. The broad-phase cell size is left as it is.
void Physics::ResetSettings() {
    auto& names = LayerNames();
    names.fill({});
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    gravity = {0, -9.81f, 0};
    queriesHitTriggers = true;
    autoSyncTransforms = true;
}

void Physics::Simulate(float step) { PhysicsWorld::Get().Step(step); }
void Physics::SyncTransforms() { PhysicsWorld::Get().Sync(); }

// Does the same work as the overload with a hit and drops the result.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction qti) {
    RaycastHit h;
    return Raycast(origin, direction, h, maxDistance, layerMask, qti);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction qti) {
    RaycastHit h;
    // The world writes into a local hit, so the caller's one keeps its old value on a miss. Radius
    // 0 makes the sweep a ray.
    if (PhysicsWorld::Get().Cast(origin, direction, maxDistance, 0, layerMask, qti, false, &h, 1) == 0) return false;
    hit = h;
    return true;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction qti) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, qti);
}

int Physics::RaycastNonAlloc(const Ray& ray, RaycastHit* buffer, int capacity, float maxDistance, int layerMask,
                             QueryTriggerInteraction qti) {
    return PhysicsWorld::Get().Cast(ray.origin, ray.direction, maxDistance, 0, layerMask, qti, false, buffer,
                                    capacity);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QueryTriggerInteraction qti) {
    RaycastHit h;
    // Passing false for reportInitial leaves out colliders the sphere already overlaps at the
    // start; SphereCastNonAlloc passes true and gets them at distance 0.
    if (PhysicsWorld::Get().Cast(origin, direction, maxDistance, radius, layerMask, qti, false, &h, 1) == 0)
        return false;
    hit = h;
    return true;
}

bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance, int layerMask,
                         QueryTriggerInteraction qti) {
    return SphereCast(ray.origin, radius, ray.direction, hit, maxDistance, layerMask, qti);
}

int Physics::SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* buffer,
                                int capacity, float maxDistance, int layerMask, QueryTriggerInteraction qti) {
    return PhysicsWorld::Get().Cast(origin, direction, maxDistance, radius, layerMask, qti, true, buffer, capacity);
}

int Physics::SphereCastNonAlloc(const Ray& ray, float radius, RaycastHit* buffer, int capacity, float maxDistance,
                                int layerMask, QueryTriggerInteraction qti) {
    return SphereCastNonAlloc(ray.origin, radius, ray.direction, buffer, capacity, maxDistance, layerMask, qti);
}

int Physics::OverlapSphereNonAlloc(const Vector3& position, float radius, Collider** buffer, int capacity,
                                   int layerMask, QueryTriggerInteraction qti) {
    return PhysicsWorld::Get().OverlapSphere(position, radius, layerMask, qti, buffer, capacity);
}

void Physics::SetBroadphaseCellSize(float size) { PhysicsWorld::Get().SetCellSize(size); }
std::size_t Physics::registeredColliderCount() { return PhysicsWorld::Get().colliderCount(); }
std::size_t Physics::lastSyncReinsertCount() { return PhysicsWorld::Get().lastReinsertCount(); }

} // namespace engine
