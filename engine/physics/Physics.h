#pragma once
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

class Transform;

struct Ray {
    Vector3 origin;
    Vector3 direction; // normalised on construction
    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;

    Transform* transform() const;
    Rigidbody* rigidbody() const;
};

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

// Trigger contacts and scene queries. Queries write into caller-owned buffers and allocate
// nothing; results are sorted by distance. A ray (or swept sphere) that starts inside a collider
// does not hit it, except that the buffer sphere casts report colliders the sphere already
// overlaps at distance 0 with point zero and the normal against the sweep.
class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = ~0;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static inline Vector3 gravity{0, -9.81f, 0};
    // Whether queries with UseGlobal see triggers.
    static inline bool queriesHitTriggers = true;
    // Queries first bring the broad phase up to date with moved transforms; off means they see
    // the poses of the last Simulate or SyncTransforms.
    static inline bool autoSyncTransforms = true;

    // One fixed step, after FixedUpdate: moves non-kinematic bodies, then computes trigger
    // contacts and sends OnTriggerEnter/Stay/Exit to the components of both objects (and of the
    // body's object when the collider sits on a child).
    static void Simulate(float step);
    // Refreshes the broad phase from the current transforms (only moved colliders are reinserted).
    static void SyncTransforms();

    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // Up to `capacity` nearest hits into `buffer`; returns how many were written.
    static int RaycastNonAlloc(const Ray& ray, RaycastHit* buffer, int capacity, float maxDistance = Infinity,
                               int layerMask = DefaultRaycastLayers,
                               QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);

    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                           QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static bool SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance = Infinity,
                           int layerMask = DefaultRaycastLayers,
                           QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static int SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* buffer,
                                  int capacity, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                  QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static int SphereCastNonAlloc(const Ray& ray, float radius, RaycastHit* buffer, int capacity,
                                  float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                  QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);

    // Colliders overlapping a sphere, into `buffer`; returns how many were written.
    static int OverlapSphereNonAlloc(const Vector3& position, float radius, Collider** buffer, int capacity,
                                     int layerMask = AllLayers,
                                     QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);

    // Layer names (0..31). Defaults: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast",
    // 4 "Water", 5 "UI". Returns false for a layer out of range.
    static bool SetLayerName(int layer, const std::string& name);
    // Restores default layer names and settings; colliders stay registered.
    static void ResetSettings();

    // Edge of one broad-phase grid cell, in world units. Changing it rebuilds the grid.
    static void SetBroadphaseCellSize(float size);
    static std::size_t registeredColliderCount();
    // Colliders reinserted into the broad phase by the last Simulate or sync.
    static std::size_t lastSyncReinsertCount();
};

} // namespace engine
