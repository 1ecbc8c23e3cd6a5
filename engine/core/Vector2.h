/*
 * A two-component float vector used as a plain value, with arithmetic, lengths, blending and
 * angles. Operators return new vectors except the compound assignments, which change the left
 * side. The helpers that divide by a length check for tiny or zero lengths first, while operator/
 * leaves that to its caller.
 */
#pragma once
#include <cmath>

namespace engine {

struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    static constexpr Vector2 up() { return {0, 1}; }
    static constexpr Vector2 down() { return {0, -1}; }
    static constexpr Vector2 right() { return {1, 0}; }
    static constexpr Vector2 left() { return {-1, 0}; }

    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares exactly, with no tolerance, so results of different calculations may differ by
    // rounding.
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

    float magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    Vector2 normalized() const {
        float m = magnitude();
        // Vectors no longer than 1e-5 become zero instead of being divided by a length near 0.
        return m > 1e-5f ? *this / m : zero();
    }

    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
    // t outside 0..1 extrapolates along the line: from (0, 0) to (2, 0), t = 1.5 gives (3, 0).
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, t < 0 ? 0 : (t > 1 ? 1 : t));
    }
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDelta) {
        Vector2 d = target - current;
        float m = d.magnitude();
        // Returning target itself avoids overshoot and lets callers compare for arrival. The zero
        // test matters for a negative maxDelta, where the division below would be 0 / 0. From (0,
        // 0) to (3, 4) with maxDelta 2, m is 5 and the result is (1.2, 1.6).
        if (m <= maxDelta || m == 0) return target;
        return current + d / m * maxDelta;
    }
    // Unsigned angle in degrees between two directions.
    static float Angle(const Vector2& a, const Vector2& b) {
        float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
        if (d < 1e-15f) return 0;
        float c = Dot(a, b) / d;
        // Rounding can carry the cosine slightly outside -1..1, where acos returns NaN.
        c = c < -1 ? -1 : (c > 1 ? 1 : c);
        return std::acos(c) * 57.29577951308232f;
    }
};

constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }

} // namespace engine
