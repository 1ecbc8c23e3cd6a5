#pragma once
#include "engine/core/Quaternion.h"
#include "engine/physics/Bounds.h"
#include "engine/core/Vector3.h"

namespace engine {

namespace geom {

// A collider's shape resolved into world units: boxes are oriented (rotation + half extents),
// capsules are a segment with a radius.
struct WorldShape {
    enum class Kind { box, sphere, capsule } kind = Kind::box;
    Vector3 center;
    Quaternion rotation;
    Vector3 half;   // box
    float radius = 0; // sphere, capsule
    Vector3 a, b;   // capsule segment ends

    Bounds bounds() const;
};

// Nearest point of the solid shape to p (p itself when inside).
Vector3 ClosestPoint(const WorldShape& s, const Vector3& p);
// Distance from p to the solid shape; 0 inside.
float Distance(const WorldShape& s, const Vector3& p);

// First contact of a sphere of `inflate` radius (0 = a ray) moving from `origin` along the
// unit `dir` with the shape, within maxDistance. A start that already touches gives false.
// On a hit: t = travel distance, point on the shape's surface, outward normal.
bool Cast(const WorldShape& s, const Vector3& origin, const Vector3& dir, float maxDistance, float inflate,
          float& t, Vector3& point, Vector3& normal);

// Solid shapes overlap with positive depth (touching faces do not count).
bool Overlap(const WorldShape& x, const WorldShape& y);

// Closest points between segments p0-p1 and q0-q1.
void ClosestSegmentPoints(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, Vector3& cp,
                          Vector3& cq);

} // namespace geom
} // namespace engine
