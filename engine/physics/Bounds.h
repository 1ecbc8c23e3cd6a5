/*
 * Stores an axis-aligned box as a centre and half sizes, so containment and overlap come down to
 * one comparison per axis. The constructor takes a full size and halves it, and the corners are
 * derived on demand. Both tests include the boundary, so boxes that merely touch count as
 * intersecting.
 */
#pragma once
#include <cmath>

#include "engine/core/Vector3.h"

namespace engine {

// Axis-aligned box in world space.
struct Bounds {
    Vector3 center;
    Vector3 extents; // half the size

    Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    bool Contains(const Vector3& p) const {
        Vector3 d = p - center;
        return std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y && std::fabs(d.z) <= extents.z;
    }
    bool Intersects(const Bounds& o) const {
        Vector3 d = o.center - center;
        return std::fabs(d.x) <= extents.x + o.extents.x && std::fabs(d.y) <= extents.y + o.extents.y &&
               std::fabs(d.z) <= extents.z + o.extents.z;
    }
    void Encapsulate(const Bounds& o) { *this = FromMinMax(Vector3::Min(min(), o.min()), Vector3::Max(max(), o.max())); }
    // The amount is added to the full size, so each face moves out by half of it: Expand(2) on a
    // box of size 4 gives size 6.
    void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
};

} // namespace engine
