/*
 * Pins the vector types to hand-worked results: products, lengths, angles, interpolation and
 * clamping. The coordinate system is left-handed, with x right, y up and z forward, which the
 * first cross products fix. Inputs without a direction, such as zero or very short vectors, must
 * give zero and not NaN.
 */
#include <gtest/gtest.h>

#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/core/Vector4.h"

using engine::Vector2;
using engine::Vector3;

namespace {

struct Vec3Case {
    const char* what;
    Vector3 got;
    Vector3 want;
};

TEST(Vector3, HandWorkedValues) {
    // The general cross product is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). ClampMagnitude
    // shortens a length of 50 to 5, so each component shrinks to a tenth. Project ignores the
    // length of its second argument: projecting onto (2, 0, 0) still gives 3.
    const Vec3Case cases[] = {
        {"x cross y is +z (left-handed forward)", Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward()},
        {"y cross z is +x", Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right()},
        {"cross of general vectors", Vector3::Cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3}},
        {"normalized (3,4,0)", Vector3(3, 4, 0).normalized(), {0.6f, 0.8f, 0}},
        {"normalized of tiny is zero", Vector3(1e-6f, 0, 0).normalized(), Vector3::zero()},
        {"Lerp clamps t", Vector3::Lerp({0, 0, 0}, {10, 20, 30}, 1.5f), {10, 20, 30}},
        {"LerpUnclamped extrapolates", Vector3::LerpUnclamped({0, 0, 0}, {10, 20, 30}, 1.5f), {15, 30, 45}},
        {"MoveTowards stops at max delta", Vector3::MoveTowards({0, 0, 0}, {0, 10, 0}, 3), {0, 3, 0}},
        {"MoveTowards reaches close target", Vector3::MoveTowards({0, 9, 0}, {0, 10, 0}, 3), {0, 10, 0}},
        {"Scale", Vector3::Scale({1, 2, 3}, {2, 3, 4}), {2, 6, 12}},
        {"Project onto x", Vector3::Project({3, 4, 5}, {2, 0, 0}), {3, 0, 0}},
        {"ProjectOnPlane y", Vector3::ProjectOnPlane({3, 4, 5}, {0, 1, 0}), {3, 0, 5}},
        {"ClampMagnitude", Vector3::ClampMagnitude({0, 30, 40}, 5), {0, 3, 4}},
        {"Min", Vector3::Min({1, 5, -2}, {3, 2, -1}), {1, 2, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.got.x, c.want.x, 1e-5f);
        EXPECT_NEAR(c.got.y, c.want.y, 1e-5f);
        EXPECT_NEAR(c.got.z, c.want.z, 1e-5f);
    }
}

TEST(Vector3, ScalarsAndAngles) {
    EXPECT_FLOAT_EQ(Vector3(2, 3, 6).magnitude(), 7);
    // 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, -5, 6}), 12);
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {4, 5, 1}), 5);
    EXPECT_NEAR(Vector3::Angle(Vector3::right(), Vector3::up()), 90, 1e-4f);
    EXPECT_NEAR(Vector3::Angle({1, 1, 0}, {1, 0, 0}), 45, 1e-4f);
    // A zero vector has no angle, and dividing by its length would give NaN, so the result is
    // defined as 0.
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0);
}

TEST(Vector2, HandWorkedValues) {
    EXPECT_FLOAT_EQ(Vector2(30, -40).magnitude(), 50);
    EXPECT_EQ(Vector2::Lerp({0, 0}, {4, 8}, 0.25f), Vector2(1, 2));
    EXPECT_EQ(Vector2::Lerp({0, 0}, {4, 8}, -1), Vector2(0, 0));
    EXPECT_EQ(Vector2::MoveTowards({0, 0}, {0, -10}, 4), Vector2(0, -4));
    // The cosine is -1 / √2, hence 135 degrees.
    EXPECT_NEAR(Vector2::Angle({1, 0}, {-1, 1}), 135, 1e-4f);
    EXPECT_EQ(Vector2(3, 4).normalized(), Vector2(0.6f, 0.8f));
}

TEST(Vector4, HomogeneousParts) {
    engine::Vector4 v(Vector3(1, 2, 3), 1);
    EXPECT_EQ(v.xyz(), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(v[3], 1);
    // The w of 1 counts as well: 1 + 2 + 3 + 1 = 7.
    EXPECT_FLOAT_EQ(engine::Vector4::Dot(v, {1, 1, 1, 1}), 7);
}

} // namespace
