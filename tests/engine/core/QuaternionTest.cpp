/*
 * Checks Quaternion against rotations that can be verified by hand: Euler conversion both ways,
 * blending, look directions and axis-angle turns. Since q and its negation are the same rotation,
 * and several Euler triples can describe one rotation, most checks compare the angle between two
 * results or the vector they produce, not the components.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VectorExpect.h"
#include "engine/core/Quaternion.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Rotating in by the euler angles, in degrees, has to give out.
struct EulerCase {
    Vector3 euler;
    Vector3 in;
    Vector3 out;
};

class QuaternionEuler : public ::testing::TestWithParam<EulerCase> {};

// Cases where a different axis order would give another answer show Z, then X, then Y.
TEST_P(QuaternionEuler, RotatesVectorsZThenXThenY) {
    const auto& c = GetParam();
    ExpectVecNear(Quaternion::Euler(c.euler) * c.in, c.out);
}

// For {0, 90, 90}, Z first takes right to up and Y leaves it there; Y first would end at back. For
// {90, 0, 90}, Z takes right to up and X takes that to forward, whereas X first would end at up.
INSTANTIATE_TEST_SUITE_P(Table, QuaternionEuler,
                         ::testing::Values(EulerCase{{0, 90, 0}, Vector3::forward(), Vector3::right()},
                                           EulerCase{{90, 0, 0}, Vector3::forward(), Vector3::down()},
                                           EulerCase{{0, 0, 90}, Vector3::right(), Vector3::up()},
                                           EulerCase{{0, 90, 90}, Vector3::right(), Vector3::up()},
                                           EulerCase{{90, 0, 90}, Vector3::right(), Vector3::forward()},
                                           EulerCase{{0, 180, 0}, Vector3::right(), Vector3::left()},
                                           EulerCase{{0, -90, 0}, {1, 2, 0}, {0, 2, 1}}));

TEST(Quaternion, EulerAnglesRoundTrip) {
    struct Case {
        Vector3 in;
        Vector3 want; // canonical form, each in [0, 360)
    };
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{-30, 200, 45}, {330, 200, 45}},
        {{0, 0, 0}, {0, 0, 0}},
        {{45, -90, 270}, {45, 270, 270}},
        {{89.5f, 10, 20}, {89.5f, 10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        ExpectVecNear(e, c.want, 2e-3f);
    }
    // Outside the canonical pitch range and at the gimbal lock only the rotation survives.
    const Vector3 odd[] = {{100, 30, 40}, {90, 30, 20}, {-90, 15, 5}, {270, 0, 10}};
    // A pitch of 100 with yaw 30 and roll 40 is the same rotation as pitch 80, yaw 210, roll 220.
    // At a pitch of 90 or -90 yaw and roll turn about one axis, so their split is not unique.
    for (const auto& in : odd) {
        Quaternion q = Quaternion::Euler(in);
        Quaternion back = Quaternion::Euler(q.eulerAngles());
        EXPECT_LT(Quaternion::Angle(q, back), 0.05f) << in.x << "," << in.y << "," << in.z;
    }
}

TEST(Quaternion, LerpIsNormalisedShortWayAndClamped) {
    Quaternion a = Quaternion::identity();
    Quaternion b = Quaternion::Euler(0, 90, 0);
    Quaternion mid = Quaternion::Lerp(a, b, 0.5f);
    EXPECT_NEAR(std::sqrt(Quaternion::Dot(mid, mid)), 1, 1e-6f);
    EXPECT_LT(Quaternion::Angle(mid, Quaternion::Euler(0, 45, 0)), 0.01f);
    // the same rotation with negated components must not send the blend the long way round
    Quaternion bNeg(-b.x, -b.y, -b.z, -b.w);
    EXPECT_LT(Quaternion::Angle(Quaternion::Lerp(a, bNeg, 0.5f), Quaternion::Euler(0, 45, 0)), 0.01f);
    // t = 2 is clamped to 1 and must not swing past b.
    EXPECT_LT(Quaternion::Angle(Quaternion::Lerp(a, b, 2.0f), b), 0.01f);
    // A quarter of the way tells the two blends apart: a normalised Lerp would reach only about
    // 21.6 degrees, far outside the tolerance. Halfway they agree by symmetry.
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0)), 0.01f);
}

TEST(Quaternion, LookRotation) {
    struct Case {
        Vector3 forward;
        Vector3 euler;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 90, 0}},
        {{0, 0, -1}, {0, 180, 0}},
        {{0, -1, 1}, {45, 0, 0}},
        {{-1, 0, 1}, {0, 315, 0}},
    };
    for (const auto& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward);
        // Looking down is a positive pitch, so (0, -1, 1) gives 45, and turning left is a negative
        // yaw, so (-1, 0, 1) gives 315.
        EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(c.euler)), 0.01f);
        ExpectVecNear(q * Vector3::forward(), c.forward.normalized());
    }
    // straight up: forward still lands on the direction and the result stays a unit rotation
    Quaternion up = Quaternion::LookRotation(Vector3::up());
    // The direction is parallel to up here, which leaves the roll undetermined, so only the
    // direction and the length are checked.
    ExpectVecNear(up * Vector3::forward(), Vector3::up());
    EXPECT_NEAR(Quaternion::Dot(up, up), 1, 1e-5f);
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, AngleAxisInverseAndRotateTowards) {
    Quaternion q = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(0, 90, 0)), 0.01f);
    EXPECT_LT(Quaternion::Angle(Quaternion::Inverse(q) * q, Quaternion::identity()), 0.01f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), 90, 0.01f);
    Quaternion step = Quaternion::RotateTowards(Quaternion::identity(), q, 30);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), step), 30, 0.01f);
    // An axis of zero length names no rotation, so the result falls back to identity, as
    // LookRotation does for a zero direction.
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::zero()), Quaternion::identity());
}

} // namespace
