/*
 * Builds rotations from Euler angles, an axis or a look direction, measures and blends between
 * them, and converts them back to Euler angles. Degrees are turned into half-angle radians before
 * the sines and cosines. Since q and -q are the same rotation, Angle ignores the sign of the dot
 * product, and the blends flip one end when it is negative to take the shorter arc. RotateTowards
 * relies on Angle and Slerp, and Slerp hands nearly equal rotations to LerpUnclamped.
 */
#include "engine/core/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

float WrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    // fmod keeps the sign of its input, so -90 arrives here as -90 and leaves as 270.
    if (d < 0) d += 360.0f;
    // A tiny negative such as -1e-8 plus 360 rounds to exactly 360 in float; this brings it to 0
    // and keeps the result below 360.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}
} // namespace

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    float hx = xDeg * kDeg2Rad * 0.5f, hy = yDeg * kDeg2Rad * 0.5f, hz = zDeg * kDeg2Rad * 0.5f;
    Quaternion qx(std::sin(hx), 0, 0, std::cos(hx));
    Quaternion qy(0, std::sin(hy), 0, std::cos(hy));
    Quaternion qz(0, 0, std::sin(hz), std::cos(hz));
    // Z first, then X, then Y: the rightmost factor applies first.
    return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float deg, const Vector3& axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0) return identity();
    float h = deg * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& upwards) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity();
    Vector3 r = Vector3::Cross(upwards, f).normalized();
    if (r.sqrMagnitude() == 0) {
        // forward is parallel to up: pick any perpendicular right axis
        r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3::up() : Vector3::right(), f).normalized();
    }
    // f and r are perpendicular unit vectors, so their cross product needs no normalising. It
    // replaces upwards, which may lean towards forward.
    Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    // Each branch takes the root for a component that is large enough, so that s, four times that
    // component, stays well away from 0 as a divisor. For the identity, trace is 3, s is 4 and w
    // is 0.25 * 4 = 1.
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // Rounding can push the dot product of unit quaternions just past 1, where acos would return
    // NaN.
    float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    // Rotations closer than about 0.16 degrees report exactly 0, which RotateTowards uses as its
    // signal to return the target itself.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
    Quaternion r(a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t,
                 a.z + (b.z * sign - a.z) * t, a.w + (b.w * sign - a.w) * t);
    return r.normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f));
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float d = Dot(a, b);
    Quaternion bb = b;
    if (d < 0) { d = -d; bb = {-b.x, -b.y, -b.z, -b.w}; }
    // Near d = 1 the sine below approaches 0 and the weights become 0 / 0; over so small an arc
    // the normalised linear blend is practically the same.
    if (d > 0.9995f) return LerpUnclamped(a, bb, t);
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quaternion(a.x * wa + bb.x * wb, a.y * wa + bb.y * wb, a.z * wa + bb.z * wb, a.w * wa + bb.w * wb)
        .normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0) return to;
    // With 90 degrees to go and a limit of 30, t is 1/3. A negative limit gives a negative t,
    // which Slerp clamps to 0, so the rotation stays at from.
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Quaternion Quaternion::normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return identity();
    return {x / m, y / m, z / m, w / m};
}

Vector3 Quaternion::eulerAngles() const {
    // Inverse of qy * qx * qz: rotation matrix R = Ry Rx Rz, so
    // m12 = -sin x, (m02, m22) = cos x (sin y, cos y), (m10, m11) = cos x (sin z, cos z).
    Quaternion q = normalized();
    float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    // The root is never negative, so x comes out between -90 and 90 before wrapping; -30 is then
    // reported as 330.
    float cosX = std::sqrt(m10 * m10 + m11 * m11);
    float ex = std::atan2(-m12, cosX) * kRad2Deg;
    float ey, ez;
    if (cosX < 1e-3f) {
        // gimbal lock: y and z turn about the same axis, so put all of it into y
        float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
        // With z taken as 0 the matrix is Ry * Rx, where m00 = cos y and m20 = -sin y, hence the
        // negated argument below.
        float m20 = 2.0f * (q.x * q.z - q.w * q.y);
        ey = std::atan2(-m20, m00) * kRad2Deg;
        ez = 0;
    } else {
        ey = std::atan2(m02, m22) * kRad2Deg;
        ez = std::atan2(m10, m11) * kRad2Deg;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

} // namespace engine
