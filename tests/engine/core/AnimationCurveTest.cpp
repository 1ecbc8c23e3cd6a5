/*
 * Checks keyframe curves against values computed by hand, then at their edges: no keys, one key,
 * times outside the range, NaN and infinite tangents. Curves that hold a single value are held to
 * exact equality, others to a small tolerance. The last part edits keys and checks the indices
 * returned, which follow time order rather than the order of insertion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/AnimationCurve.h"

using engine::AnimationCurve;
using engine::Keyframe;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Points at a curve owned by the test, which must outlive the table.
struct Sample {
    const char* what;
    const AnimationCurve* curve;
    float t;
    float want;
};

// Hermite basis at s = 0.25: h00 = 0.84375, h10 = 0.140625, h01 = 0.15625, h11 = -0.046875;
// at s = 0.5: h00 = h01 = 0.5, h10 = 0.125, h11 = -0.125. Tangents scale by the segment length.
TEST(AnimationCurve, EvaluatesAgainstHandComputedHermite) {
    const AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 10);
    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Keyframe takes time, value, in-tangent and out-tangent, so this curve leaves its first key
    // with slope 4.
    const AnimationCurve custom({Keyframe(0, 0, 0, 4), Keyframe(1, 2, 0, 0)});
    // The segments are 2 and 1 long, which brings out the tangent scaling: at t = 1 the in-tangent
    // adds -0.125 * 2 * 1, giving 1.75, and at t = 2.5 the out-tangent adds 0.125 * 1, giving
    // 2.125.
    const AnimationCurve three({Keyframe(0, 0, 0, 0), Keyframe(2, 4, 1, 1), Keyframe(3, 0, 0, 0)});
    const AnimationCurve stepOut({Keyframe(0, 1, 0, kInf), Keyframe(1, 5, 0, 0)});
    const AnimationCurve stepIn({Keyframe(0, 1, 0, 0), Keyframe(1, 5, kInf, 0)});
    const Sample samples[] = {
        {"linear quarter", &linear, 0.5f, 2.5f},
        {"linear middle", &linear, 1, 5},
        {"linear before first key", &linear, -1, 0},
        {"linear after last key", &linear, 3, 10},
        {"ease quarter", &ease, 0.25f, 0.15625f},
        {"ease middle", &ease, 0.5f, 0.5f},
        {"ease three quarters", &ease, 0.75f, 0.84375f},
        {"out tangent 4 at middle", &custom, 0.5f, 0.125f * 4 + 0.5f * 2},
        {"long first segment", &three, 1, 0.5f * 4 + (-0.125f) * 2 * 1},
        {"second segment", &three, 2.5f, 0.5f * 4 + 0.125f * 1},
        {"on a middle key", &three, 2, 4},
        {"step holds the earlier value", &stepOut, 0.99f, 1},
        {"step lands on the later key", &stepOut, 1, 5},
        {"infinite in-tangent steps too", &stepIn, 0.5f, 1},
    };
    for (const auto& s : samples) EXPECT_NEAR(s.curve->Evaluate(s.t), s.want, 1e-5f) << s.what;
}

TEST(AnimationCurve, DegenerateCurves) {
    EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0);
    AnimationCurve single({Keyframe(1, 7)});
    EXPECT_EQ(single.Evaluate(-5), 7);
    EXPECT_EQ(single.Evaluate(5), 7);
    // Start and end at the same time collapse into one key.
    EXPECT_EQ(AnimationCurve::Linear(1, 3, 1, 9).length(), 1);
    // NaN gives the first key's value.
    EXPECT_EQ(AnimationCurve::Linear(0, 3, 1, 9).Evaluate(std::nanf("")), 3);
    EXPECT_EQ(AnimationCurve::Constant(0, 1, 4).Evaluate(0.3f), 4);
}

// A curve that holds one value gives exactly that value at every time (the cubic's weights
// alone round it by an ulp at some times), and says so; a curve that moves anywhere does not.
TEST(AnimationCurve, AHeldValueIsExactAtEveryTime) {
    struct Case {
        const char* what;
        AnimationCurve curve;
        bool flat;
    };
    const float v = 0.227f;
    // Equal key values alone do not make a curve flat: in the bulging case the out-tangent of 1
    // lifts the middle by 0.125.
    const Case cases[] = {
        {"level line", AnimationCurve::Linear(0, v, 0.1f, v), true},
        {"level ease", AnimationCurve::EaseInOut(0, v, 2, v), true},
        {"steps of one value", AnimationCurve({Keyframe(0, v, 0, kInf), Keyframe(1, v, kInf, 0), Keyframe(2, v)}), true},
        {"one key", AnimationCurve({Keyframe(1, v)}), true},
        {"one value, a tangent that bulges", AnimationCurve({Keyframe(0, v, 0, 1), Keyframe(1, v, 0, 0)}), false},
        {"a second value", AnimationCurve::Linear(0, v, 1, 2 * v), false},
        {"no keys", AnimationCurve(), false},
    };
    for (const Case& c : cases) {
        float held = -1;
        EXPECT_EQ(c.curve.IsFlat(held), c.flat) << c.what;
        if (!c.flat) continue;
        EXPECT_EQ(held, v) << c.what;
        // Runs from -0.01 to 2.01 in thousandths, so the times before the first key and after the
        // last are covered too.
        for (int i = -10; i <= 2010; ++i) {
            const float t = static_cast<float>(i) * 0.001f;
            ASSERT_EQ(c.curve.Evaluate(t), v) << c.what << " at " << t;
        }
    }
    // Keys added, moved or removed later change the answer.
    AnimationCurve c = AnimationCurve::Linear(0, v, 1, v);
    float held = 0;
    // Each edit is followed by a fresh IsFlat call, so an answer remembered from before the edit
    // would fail here.
    EXPECT_EQ(c.AddKey(2, 1), 2);
    EXPECT_FALSE(c.IsFlat(held));
    EXPECT_TRUE(c.RemoveKey(2));
    EXPECT_TRUE(c.IsFlat(held));
    EXPECT_EQ(c.MoveKey(1, Keyframe(1, 2 * v)), 1);
    EXPECT_FALSE(c.IsFlat(held));
}

TEST(AnimationCurve, KeysStayInTimeOrder) {
    // Given out of order on purpose; the constructor sorts by time.
    AnimationCurve c({Keyframe(2, 20), Keyframe(0, 0), Keyframe(1, 10)});
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c[0].time, 0);
    EXPECT_EQ(c[2].time, 2);
    EXPECT_EQ(c.AddKey(0.5f, 5), 1);
    // A key already stands at time 1, so the add is refused with -1 and that key, now at index 2,
    // keeps its value 10.
    EXPECT_EQ(c.AddKey(1, 99), -1);
    EXPECT_EQ(c[2].value, 10);
    // Moving the key at 0.5 to time 3 puts it last, so its index changes from 1 to 3.
    EXPECT_EQ(c.MoveKey(1, Keyframe(3, 30)), 3);
    EXPECT_EQ(c.keys().back().value, 30);
    EXPECT_EQ(c.MoveKey(0, Keyframe(3, 1)), -1);
    EXPECT_TRUE(c.RemoveKey(0));
    EXPECT_FALSE(c.RemoveKey(7));
    // The refused move left the key at time 0 in place, so removing index 0 took that key and the
    // one at time 1 comes first.
    EXPECT_EQ(c[0].time, 1);
}

} // namespace
