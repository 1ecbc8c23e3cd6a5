/*
 * Vector arithmetic on three floats, written inline and without shared state. Apart from the
 * compound assignments, operations leave their operands alone and return a new value, so calls can
 * be chained in any order. Lengths, distances and the stepping helpers build on the component
 * operators and the dot product. Where a length near zero would spoil a division, the helpers
 * return a defined fallback, but plain division by a scalar has no such check.
 */
#pragma once
#include <cmath>

namespace engine {

// Left-handed: +x right, +y up, +z forward.
struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    // Exact comparison; use Approximately for tolerance.
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }
    // Returns a copy, so components cannot be assigned through it. There is no range check: every
    // index other than 0 and 1 reads z.
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const {
        float m = magnitude();
        // The result is not always of length one: a vector of length 1e-5 or less gives zero, as
        // does one whose length is NaN.
        return m > 1e-5f ? *this / m : zero();
    }

    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Order matters, since swapping the operands negates the result: Cross(right(), up()) is (0,
    // 0, 1), which is forward().
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        return LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
        Vector3 d = target - current;
        float m = d.magnitude();
        // Returning target itself makes repeated steps land exactly: from 0 to 10 by 3 goes 3, 6,
        // 9, 10. The zero test prevents 0 / 0 when maxDelta is negative.
        if (m <= maxDelta || m == 0) return target;
        return current + d / m * maxDelta;
    }
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
        float m2 = v.sqrMagnitude();
        // Comparing squares spares short vectors the root. (3, 4, 0) limited to 2 has 25 > 4 and
        // becomes (1.2, 1.6, 0).
        if (m2 <= maxLength * maxLength) return v;
        return v / std::sqrt(m2) * maxLength;
    }
    static Vector3 Project(const Vector3& v, const Vector3& onNormal) {
        float n2 = onNormal.sqrMagnitude();
        if (n2 < 1e-15f) return zero();
        // Dividing by the squared length means onNormal need not be unit length: (2, 3, 0) onto
        // (0, 2, 0) gives 6 / 4 = 1.5, hence (0, 3, 0).
        return onNormal * (Dot(v, onNormal) / n2);
    }
    static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) { return v - Project(v, planeNormal); }
    // Unsigned angle in degrees between two directions.
    static float Angle(const Vector3& a, const Vector3& b) {
        float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
        if (d < 1e-15f) return 0;
        float c = Dot(a, b) / d;
        // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
        c = c < -1 ? -1 : (c > 1 ? 1 : c);
        return std::acos(c) * 57.29577951308232f;
    }
    // When one component is NaN, fmin returns the other.
    static Vector3 Min(const Vector3& a, const Vector3& b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
    static Vector3 Max(const Vector3& a, const Vector3& b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
};

constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

} // namespace engine
