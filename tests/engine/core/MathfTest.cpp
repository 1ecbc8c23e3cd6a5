/*
 * Pins the scalar helpers of Mathf to values worked out by hand. Tables of named cases cover
 * interpolation, angles, wrapping and rounding, and separate tests cover saturating conversions,
 * float comparison and SmoothDamp. SmoothDamp keeps its velocity in a variable of the caller, so
 * its tests pass the same v from step to step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/core/Mathf.h"

using engine::Mathf;

namespace {

struct MathfCase {
    const char* what;
    float got;
    float want;
};

TEST(Mathf, HandWorkedValues) {
    // Angles are not wrapped back: LerpAngle from 350 to 10 takes the short difference of 20, and
    // half of it gives 360, while MoveTowardsAngle adds 15 to 350 for 365. PingPong(5, 2) repeats
    // every 4, so 5 becomes 1 on the rising side. SmoothStep at 0.25 is 0.25² * (3 - 0.5) =
    // 0.15625.
    const MathfCase cases[] = {
        {"Clamp below", Mathf::Clamp(-3, 0, 5), 0},
        {"Clamp01 above", Mathf::Clamp01(1.5f), 1},
        {"Lerp clamps", Mathf::Lerp(0, 10, 1.5f), 10},
        {"Lerp negative t", Mathf::Lerp(0, 10, -1), 0},
        {"LerpUnclamped", Mathf::LerpUnclamped(0, 10, 1.5f), 15},
        {"InverseLerp middle", Mathf::InverseLerp(2, 4, 3), 0.5f},
        {"InverseLerp clamps", Mathf::InverseLerp(2, 4, 5), 1},
        {"InverseLerp reversed", Mathf::InverseLerp(4, 2, 3.5f), 0.25f},
        {"InverseLerp empty range", Mathf::InverseLerp(2, 2, 2), 0},
        {"LerpAngle across 0", Mathf::LerpAngle(350, 10, 0.5f), 360},
        {"LerpAngle short way back", Mathf::LerpAngle(10, 350, 0.25f), 5},
        {"MoveTowards step", Mathf::MoveTowards(0, 10, 3), 3},
        {"MoveTowards arrive", Mathf::MoveTowards(9, 10, 3), 10},
        {"MoveTowards down", Mathf::MoveTowards(0, -10, 4), -4},
        {"MoveTowardsAngle", Mathf::MoveTowardsAngle(350, 20, 15), 365},
        {"DeltaAngle forward over 0", Mathf::DeltaAngle(350, 10), 20},
        {"DeltaAngle backward", Mathf::DeltaAngle(10, 350), -20},
        {"DeltaAngle half turn", Mathf::DeltaAngle(0, 180), 180},
        {"DeltaAngle many turns", Mathf::DeltaAngle(0, 725), 5},
        {"Repeat negative", Mathf::Repeat(-1, 3), 2},
        {"Repeat exact multiple", Mathf::Repeat(7.5f, 2.5f), 0},
        {"Repeat zero length", Mathf::Repeat(3, 0), 0},
        {"PingPong rising", Mathf::PingPong(1.5f, 2), 1.5f},
        {"PingPong falling", Mathf::PingPong(3, 2), 1},
        {"PingPong second lap", Mathf::PingPong(5, 2), 1},
        {"Sign zero", Mathf::Sign(0), 1},
        {"Sign negative", Mathf::Sign(-2), -1},
        {"SmoothStep middle", Mathf::SmoothStep(0, 10, 0.5f), 5},
        {"SmoothStep quarter", Mathf::SmoothStep(0, 1, 0.25f), 0.15625f},
        {"Deg2Rad", 180 * Mathf::Deg2Rad, Mathf::PI},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
}

TEST(Mathf, RoundsHalfToEven) {
    // A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The exact comparison still
    // accepts -0.0 for -0.5, since it equals 0.
    const MathfCase cases[] = {
        {"0.5", Mathf::Round(0.5f), 0},   {"1.5", Mathf::Round(1.5f), 2},   {"2.5", Mathf::Round(2.5f), 2},
        {"-0.5", Mathf::Round(-0.5f), 0}, {"-1.5", Mathf::Round(-1.5f), -2}, {"-2.5", Mathf::Round(-2.5f), -2},
        {"3.5", Mathf::Round(3.5f), 4},   {"2.4", Mathf::Round(2.4f), 2},   {"2.6", Mathf::Round(2.6f), 3},
        {"-2.6", Mathf::Round(-2.6f), -3},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    const struct {
        float in;
        int want;
    } ints[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {12.5f, 12}, {99.5f, 100}};
    for (const auto& c : ints) EXPECT_EQ(Mathf::RoundToInt(c.in), c.want) << c.in;
}

// Casting a float outside the int range is undefined in C++, so these conversions must clamp to
// INT_MIN or INT_MAX and turn NaN into 0.
TEST(Mathf, IntConversionsSaturate) {
    EXPECT_EQ(Mathf::FloorToInt(-1.5f), -2);
    EXPECT_EQ(Mathf::CeilToInt(-1.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(1.0001f), 2);
    EXPECT_EQ(Mathf::RoundToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-1e20f), INT_MIN);
    EXPECT_EQ(Mathf::RoundToInt(NAN), 0);
    EXPECT_EQ(Mathf::CeilToInt(INFINITY), INT_MAX);
}

TEST(Mathf, Approximately) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(Mathf::Approximately(0.1f + 0.2f, 0.3f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
    // Near zero the tolerance has to be tiny: even 1e-38 counts as different from 0.
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-38f));
}

TEST(Mathf, SmoothDampSingleStepMatchesHandComputation) {
    // omega = 2, x = 0.2, decay = 1 / (1 + 0.2 + 0.0192 + 0.00188) = 0.818947
    float v = 0;
    // With omega * dt = 0.2 the distance of -1 grows to -1.2 before the decay, giving 1 - 0.98274
    // = 0.01726. The velocity is omega * 0.2 = 0.4 times the decay, about 0.3276.
    float out = Mathf::SmoothDamp(0, 1, v, 1, Mathf::Infinity, 0.1f);
    EXPECT_NEAR(out, 1 - 1.2f * 0.818947f, 1e-5f);
    EXPECT_NEAR(v, 0.4f * 0.818947f, 1e-5f);
}

TEST(Mathf, SmoothDampConvergesWithoutOvershoot) {
    struct Run {
        float smoothTime, maxSpeed, dt;
    };
    const Run runs[] = {{0.3f, Mathf::Infinity, 1 / 60.0f}, {0.1f, Mathf::Infinity, 1 / 30.0f}, {0.5f, 4, 1 / 60.0f}};
    for (const auto& r : runs) {
        float x = 0, v = 0, prev = 0;
        // Each run simulates about six seconds. The capped one needs at least 10 / 4 = 2.5 seconds
        // for the distance alone.
        for (int i = 0; i < static_cast<int>(6 / r.dt); ++i) {
            x = Mathf::SmoothDamp(x, 10, v, r.smoothTime, r.maxSpeed, r.dt);
            ASSERT_LE(x, 10) << "overshoot at step " << i;
            ASSERT_GE(x, prev) << "went backwards at step " << i;
            // With an infinite maxSpeed this bound is infinite too, so only the third run tests
            // the cap: 4 / 60, about 0.067 per step. The small extras absorb float rounding.
            ASSERT_LE(x - prev, r.maxSpeed * r.dt * 1.0001f + 1e-6f) << "faster than maxSpeed at step " << i;
            prev = x;
        }
        EXPECT_NEAR(x, 10, 1e-2f) << "smoothTime " << r.smoothTime;
        EXPECT_NEAR(v, 0, 0.05f);
    }
}

TEST(Mathf, SmoothDampWithZeroDeltaTimeChangesNothing) {
    float v = 3;
    EXPECT_EQ(Mathf::SmoothDamp(2, 10, v, 0.3f, Mathf::Infinity, 0), 2);
    EXPECT_EQ(v, 3);
    // At the target with no time passed, a velocity computed as distance over time would be 0 / 0.
    EXPECT_FALSE(std::isnan(Mathf::SmoothDamp(10, 10, v, 0.3f, Mathf::Infinity, 0)));
}

} // namespace
