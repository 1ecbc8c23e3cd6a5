/*
 * Answers geometric queries on spheres, capsules and oriented boxes: bounds, closest points,
 * distances, ray and swept-sphere casts, and overlaps. No state is kept; the kind of each
 * WorldShape selects the formula. Cast first uses Distance to turn away starts inside the shape,
 * which gives its ray helpers the outside origin they rely on, and its direction must have unit
 * length. Overlap reduces pairs with a sphere to a point distance, other pairs with a capsule to a
 * segment distance, and two boxes to a separating-axis test.
 */
#include "engine/physics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace geom {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float Axis(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void SetAxis(Vector3& v, int i, float f) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = f; }

Vector3 ClosestOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
    Vector3 ab = b - a;
    float l2 = ab.sqrMagnitude();
    // A segment shorter than about 1e-6 is treated as a point, which keeps the division below away
    // from zero.
    if (l2 < 1e-12f) return a;
    float t = std::clamp(Vector3::Dot(p - a, ab) / l2, 0.0f, 1.0f);
    return a + ab * t;
}

// Ray against a sphere; the origin must lie outside.
bool RaySphere(const Vector3& o, const Vector3& d, const Vector3& c, float r, float& t) {
    // Solves t*t + 2*b*t + cc = 0 for a unit direction; the smaller root is the entry. From 5
    // units in front of a unit sphere, b = -5, cc = 24 and disc = 1, so t = 4.
    Vector3 m = o - c;
    float b = Vector3::Dot(m, d);
    float cc = m.sqrMagnitude() - r * r;
    // Outside the sphere and heading away from its centre, so no root lies ahead.
    if (cc > 0 && b > 0) return false;
    float disc = b * b - cc;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}

// Ray against an oriented box; the origin must lie outside. Normal in world space.
bool RayBox(const Vector3& o, const Vector3& d, const Vector3& center, const Quaternion& rot, const Vector3& half,
            float& t, Vector3& normal) {
    // Slab test in the box's own frame: each axis gives an entry and an exit distance, and the ray
    // hits when the latest entry is not after the earliest exit.
    Quaternion inv = Quaternion::Inverse(rot);
    Vector3 lo = inv * (o - center);
    Vector3 ld = inv * d;
    float tmin = -kInf, tmax = kInf;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        float oi = Axis(lo, i), di = Axis(ld, i), hi = Axis(half, i);
        // Parallel to these two faces, the ray either misses outright or gets no limit from this
        // axis; dividing by di would blow up.
        if (std::fabs(di) < 1e-9f) {
            if (oi < -hi || oi > hi) return false;
            continue;
        }
        float t1 = (-hi - oi) / di, t2 = (hi - oi) / di;
        // The low face has outward normal -1. When the ray runs in the negative direction it meets
        // the high face first, so the swap also flips the sign.
        float s = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = s;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    // A negative entry means the box lies behind the origin or already contains it; no axis is
    // chosen when the direction is near zero on all three.
    if (axis < 0 || tmin < 0) return false;
    t = tmin;
    Vector3 ln;
    SetAxis(ln, axis, sign);
    normal = rot * ln;
    return true;
}

// Ray against a capsule; the origin must lie outside.
bool RayCapsule(const Vector3& o, const Vector3& d, const Vector3& a, const Vector3& b, float r, float& t) {
    // A capsule is two end spheres joined by a cylinder, so the nearest entry among the three
    // parts is the hit.
    float best = kInf;
    float tc;
    if (RaySphere(o, d, a, r, tc)) best = std::min(best, tc);
    if (RaySphere(o, d, b, r, tc)) best = std::min(best, tc);
    Vector3 ab = b - a;
    float dd = ab.sqrMagnitude();
    if (dd > 1e-12f) {
        Vector3 m = o - a;
        float md = Vector3::Dot(m, ab), nd = Vector3::Dot(d, ab);
        // Coefficients for the infinite cylinder around ab, scaled by dd so that ab need not be
        // normalised.
        float qa = dd - nd * nd; // |d| = 1
        float qb = dd * Vector3::Dot(m, d) - nd * md;
        float qc = dd * (m.sqrMagnitude() - r * r) - md * md;
        // With qa near zero the ray runs along the axis, and from outside it can enter only
        // through an end sphere.
        if (std::fabs(qa) > 1e-9f) {
            float disc = qb * qb - qa * qc;
            if (disc >= 0) {
                tc = (-qb - std::sqrt(disc)) / qa;
                // This is the position along ab times dd, so the range 0 to dd keeps hits between
                // the ends; past them the spheres decide.
                float s = md + tc * nd;
                if (tc >= 0 && s >= 0 && s <= dd) best = std::min(best, tc);
            }
        }
    }
    if (best == kInf) return false;
    t = best;
    return true;
}

Vector3 BoxAxis(const Quaternion& q, int i) {
    return q * (i == 0 ? Vector3::right() : (i == 1 ? Vector3::up() : Vector3::forward()));
}

// Separating-axis test: two boxes are apart when their projections are disjoint on one of 15 axes,
// namely three face normals from each and nine cross products of their edges. The >= makes boxes
// that just touch count as apart.
bool BoxBox(const WorldShape& x, const WorldShape& y) {
    Vector3 ax[3] = {BoxAxis(x.rotation, 0), BoxAxis(x.rotation, 1), BoxAxis(x.rotation, 2)};
    Vector3 bx[3] = {BoxAxis(y.rotation, 0), BoxAxis(y.rotation, 1), BoxAxis(y.rotation, 2)};
    Vector3 tv = y.center - x.center;
    auto separated = [&](const Vector3& l) {
        float ra = std::fabs(Vector3::Dot(ax[0], l)) * x.half.x + std::fabs(Vector3::Dot(ax[1], l)) * x.half.y +
                   std::fabs(Vector3::Dot(ax[2], l)) * x.half.z;
        float rb = std::fabs(Vector3::Dot(bx[0], l)) * y.half.x + std::fabs(Vector3::Dot(bx[1], l)) * y.half.y +
                   std::fabs(Vector3::Dot(bx[2], l)) * y.half.z;
        return std::fabs(Vector3::Dot(tv, l)) >= ra + rb;
    };
    for (int i = 0; i < 3; ++i)
        if (separated(ax[i]) || separated(bx[i])) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            Vector3 l = Vector3::Cross(ax[i], bx[j]);
            float m = l.magnitude();
            if (m < 1e-5f) continue; // parallel edges: the face axes decide
            if (separated(l / m)) return false;
        }
    return true;
}

float BoxLocalDistance(const Vector3& l, const Vector3& half) {
    // Axes on which the point is within the box contribute zero, so a point inside is at distance
    // 0.
    Vector3 out = Vector3::Max(Abs(l) - half, Vector3::zero());
    return out.magnitude();
}

// The distance from a point moving along a segment to a convex solid is convex in the segment
// parameter, so a ternary search finds its minimum. Boxes are searched in their own frame.
float SegmentDistance(const WorldShape& s, const Vector3& a, const Vector3& b) {
    if (s.kind != WorldShape::Kind::box) {
        Vector3 p, q;
        ClosestSegmentPoints(a, b, s.a, s.b, p, q);
        return std::max(0.0f, (p - q).magnitude() - s.radius);
    }
    Quaternion inv = Quaternion::Inverse(s.rotation);
    Vector3 la = inv * (a - s.center), lb = inv * (b - s.center);
    float lo = 0, hi = 1;
    // Each pass keeps two thirds of the interval, so 40 passes narrow it to about 1e-7 of the
    // segment.
    for (int i = 0; i < 40; ++i) {
        float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        float d1 = BoxLocalDistance(Vector3::LerpUnclamped(la, lb, m1), s.half);
        float d2 = BoxLocalDistance(Vector3::LerpUnclamped(la, lb, m2), s.half);
        // No distance is below zero, so the search can stop here.
        if (d1 == 0 || d2 == 0) return 0;
        if (d1 <= d2)
            hi = m2;
        else
            lo = m1;
    }
    return BoxLocalDistance(Vector3::LerpUnclamped(la, lb, (lo + hi) * 0.5f), s.half);
}

} // namespace

Bounds WorldShape::bounds() const {
    switch (kind) {
    case Kind::sphere: return Bounds(center, Vector3(radius, radius, radius) * 2.0f);
    case Kind::capsule: {
        Vector3 r(radius, radius, radius);
        return Bounds::FromMinMax(Vector3::Min(a, b) - r, Vector3::Max(a, b) + r);
    }
    case Kind::box:
    default: {
        // The world extent on each axis is the sum of the box axes' absolute components times
        // their half sizes. A cube of half size 1 turned 45 degrees about y reaches about 1.41
        // along x and z.
        Vector3 e = Abs(BoxAxis(rotation, 0)) * half.x + Abs(BoxAxis(rotation, 1)) * half.y +
                    Abs(BoxAxis(rotation, 2)) * half.z;
        return Bounds(center, e * 2.0f);
    }
    }
}

void ClosestSegmentPoints(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, Vector3& cp,
                          Vector3& cq) {
    // Minimises the distance between p0 + d1*s and q0 + d2*t with both parameters held to 0..1.
    // Segments of near-zero length are handled first as points, since their squared lengths serve
    // as divisors below.
    Vector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    float a = d1.sqrMagnitude(), e = d2.sqrMagnitude(), f = Vector3::Dot(d2, r);
    float s = 0, t = 0;
    constexpr float eps = 1e-12f;
    if (a <= eps && e <= eps) {
        cp = p0;
        cq = q0;
        return;
    }
    if (a <= eps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = Vector3::Dot(d1, r);
        if (e <= eps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = Vector3::Dot(d1, d2);
            float denom = a * e - b * b;
            // For parallel segments denom vanishes and many pairs are equally near, so s starts at
            // 0 and t is worked out from it.
            s = denom > eps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // The best t lies past an end of the second segment, so it is pinned to that end and s
            // is solved again for that fixed point; keeping the old s would give a pair that is
            // not the closest.
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    cp = p0 + d1 * s;
    cq = q0 + d2 * t;
}

Vector3 ClosestPoint(const WorldShape& s, const Vector3& p) {
    switch (s.kind) {
    case WorldShape::Kind::sphere: {
        Vector3 d = p - s.center;
        float m = d.magnitude();
        // Points inside are returned as they are, which also avoids dividing by zero when p is the
        // centre.
        return m <= s.radius ? p : s.center + d * (s.radius / m);
    }
    case WorldShape::Kind::capsule: {
        Vector3 q = ClosestOnSegment(s.a, s.b, p);
        Vector3 d = p - q;
        float m = d.magnitude();
        return m <= s.radius ? p : q + d * (s.radius / m);
    }
    case WorldShape::Kind::box:
    default: {
        Vector3 l = Quaternion::Inverse(s.rotation) * (p - s.center);
        Vector3 c(std::clamp(l.x, -s.half.x, s.half.x), std::clamp(l.y, -s.half.y, s.half.y),
                  std::clamp(l.z, -s.half.z, s.half.z));
        // If clamping changed nothing, p is inside and is returned exactly, without rounding from
        // the trip through the box's frame.
        if (c == l) return p;
        return s.center + s.rotation * c;
    }
    }
}

float Distance(const WorldShape& s, const Vector3& p) {
    switch (s.kind) {
    case WorldShape::Kind::sphere: return std::max(0.0f, (p - s.center).magnitude() - s.radius);
    case WorldShape::Kind::capsule: return std::max(0.0f, (p - ClosestOnSegment(s.a, s.b, p)).magnitude() - s.radius);
    case WorldShape::Kind::box:
    default: {
        Vector3 l = Abs(Quaternion::Inverse(s.rotation) * (p - s.center)) - s.half;
        Vector3 out = Vector3::Max(l, Vector3::zero());
        return out.magnitude();
    }
    }
}

bool Cast(const WorldShape& s, const Vector3& o, const Vector3& d, float maxDistance, float inflate, float& t,
          Vector3& point, Vector3& normal) {
    // A start inside (or touching, for a swept sphere) never reports a hit.
    float startDistance = Distance(s, o);
    // Distance is measured to the shape without inflation, so a swept sphere compares it with its
    // own radius. The ray helpers below depend on this check for their outside origin.
    if (inflate > 0 ? startDistance < inflate : startDistance <= 0) return false;

    float best = kInf;
    Vector3 bestNormal;
    float tc;
    switch (s.kind) {
    case WorldShape::Kind::sphere:
        if (RaySphere(o, d, s.center, s.radius + inflate, tc)) best = tc;
        break;
    case WorldShape::Kind::capsule:
        if (RayCapsule(o, d, s.a, s.b, s.radius + inflate, tc)) best = tc;
        break;
    case WorldShape::Kind::box: {
        Vector3 n;
        if (inflate <= 0) {
            if (RayBox(o, d, s.center, s.rotation, s.half, tc, n)) {
                best = tc;
                bestNormal = n;
            }
            break;
        }
        // The box grown by a sphere: three slabs (faces) and twelve edge capsules (edges, corners).
        for (int i = 0; i < 3; ++i) {
            Vector3 h = s.half;
            // One axis grows per pass. Growing all three together would square off the rounded
            // edges and corners and report hits too early.
            SetAxis(h, i, Axis(h, i) + inflate);
            if (RayBox(o, d, s.center, s.rotation, h, tc, n) && tc < best) best = tc;
        }
        for (int i = 0; i < 3; ++i) {
            // For edges along axis i, j and k are the other two axes, and their four sign pairs
            // pick the four parallel edges.
            int j = (i + 1) % 3, k = (i + 2) % 3;
            for (int sj = -1; sj <= 1; sj += 2)
                for (int sk = -1; sk <= 1; sk += 2) {
                    Vector3 e0, e1;
                    SetAxis(e0, i, -Axis(s.half, i));
                    SetAxis(e1, i, Axis(s.half, i));
                    SetAxis(e0, j, sj * Axis(s.half, j));
                    SetAxis(e1, j, sj * Axis(s.half, j));
                    SetAxis(e0, k, sk * Axis(s.half, k));
                    SetAxis(e1, k, sk * Axis(s.half, k));
                    if (RayCapsule(o, d, s.center + s.rotation * e0, s.center + s.rotation * e1, inflate, tc) &&
                        tc < best)
                        best = tc;
                }
        }
        break;
    }
    }
    // The outputs are written only past this point, so a miss leaves t, point and normal
    // unchanged.
    if (best == kInf || best > maxDistance) return false;
    t = best;
    Vector3 c = o + d * best;
    if (inflate > 0 || s.kind != WorldShape::Kind::box) {
        // For a swept sphere, c is its centre at contact, point lies on the original surface, and
        // the normal runs from point to c. For a plain ray c is already on the surface and that
        // difference is almost zero, so the normal is taken from the sphere's centre or the
        // capsule's axis instead.
        point = ClosestPoint(s, c);
        Vector3 n = c - point;
        if (s.kind == WorldShape::Kind::sphere && inflate <= 0) n = c - s.center;
        if (s.kind == WorldShape::Kind::capsule && inflate <= 0) n = c - ClosestOnSegment(s.a, s.b, c);
        normal = n.normalized();
        if (inflate <= 0) point = c;
    } else {
        point = c;
        normal = bestNormal;
    }
    return true;
}

bool Overlap(const WorldShape& x, const WorldShape& y) {
    using K = WorldShape::Kind;
    // Each branch rules out a kind, so the order matters: only two boxes reach the last line. A
    // sphere is tested as its centre against its radius, and the strict comparison means shapes
    // that just touch do not overlap.
    if (x.kind == K::sphere) return Distance(y, x.center) < x.radius;
    if (y.kind == K::sphere) return Distance(x, y.center) < y.radius;
    if (x.kind == K::capsule && y.kind == K::capsule) {
        Vector3 p, q;
        ClosestSegmentPoints(x.a, x.b, y.a, y.b, p, q);
        return (p - q).magnitude() < x.radius + y.radius;
    }
    if (x.kind == K::capsule) return SegmentDistance(y, x.a, x.b) < x.radius;
    if (y.kind == K::capsule) return SegmentDistance(x, y.a, y.b) < y.radius;
    return BoxBox(x, y);
}

} // namespace geom
} // namespace engine
