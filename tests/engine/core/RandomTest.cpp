/*
 * Pins the random sequence and checks the ranges and shapes built on it, for both a local
 * RandomGenerator and the shared Random. Seeds are fixed, so the statistical checks give the same
 * outcome on every run. The shared state outlives a test, which is why the test that uses it
 * reseeds at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/core/Random.h"

using engine::Random;
using engine::RandomGenerator;

namespace {

// Reference values computed independently from the published splitmix64 and xorshift128+
// definitions; they pin the sequence on every platform.
TEST(Random, SequenceIsFixedPerSeed) {
    const struct {
        std::int32_t seed;
        std::uint64_t first[3];
    } cases[] = {
        {0, {0x509946a41cd733a3ull, 0x020ee24bb357ee47ull, 0x5fb8e9cd63bb975eull}},
        {42, {0xe6c71559e2525f98ull, 0xb058533f2de1e247ull, 0xb9ce3f9922d00c78ull}},
        {-7, {0x44ca10a804ca4f37ull, 0x7b63af570e1975c8ull, 0xdbc7b55fa25a3cf1ull}},
    };
    for (const auto& c : cases) {
        RandomGenerator g(c.seed);
        for (std::uint64_t want : c.first) EXPECT_EQ(g.NextU64(), want) << "seed " << c.seed;
    }
    // A fresh generator starts the floats at the first draw again. 0xe6c7... / 2^64 is about
    // 0.9015 and 0xb058... / 2^64 about 0.6888, so each float uses up one draw.
    RandomGenerator g(42);
    EXPECT_FLOAT_EQ(g.value(), 0.9014753f);
    EXPECT_FLOAT_EQ(g.value(), 0.6888478f);
}

TEST(Random, SharedGeneratorRepeatsAfterReseedAndRestoresState) {
    Random::InitState(1234);
    std::vector<float> a;
    for (int i = 0; i < 100; ++i) a.push_back(Random::Range(-0.1f, 0.1f) + static_cast<float>(Random::Range(0, 50)));
    Random::InitState(1234);
    // One float and one int are drawn per turn, as in the loop above; any other mix would shift
    // the sequence.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a[static_cast<std::size_t>(i)], Random::Range(-0.1f, 0.1f) + static_cast<float>(Random::Range(0, 50)));

    auto saved = Random::GetState();
    float next = Random::value();
    Random::SetState(saved);
    EXPECT_EQ(Random::value(), next);

    Random::InitState(1235);
    EXPECT_NE(Random::GetState(), saved);
    // An all-zero state would make xorshift return zero forever, so SetState has to store
    // something else.
    Random::SetState({0, 0});
    EXPECT_NE(Random::GetState(), (RandomGenerator::State{0, 0}));
    Random::InitState(0);
}

TEST(Random, IntRangeIsMaxExclusiveAndEven) {
    RandomGenerator g(7);
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 30000; ++i) {
        int v = g.Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        ++counts[v];
    }
    // The standard deviation of each count is about 82, so 400 allows nearly five of them.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
    EXPECT_EQ(g.Range(5, 5), 5);
    for (int i = 0; i < 200; ++i) {
        int r = g.Range(3, 0); // reversed: (0, 3]
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 3);
        // The width of this range is 2^32 - 1, which does not fit in an int.
        int w = g.Range(INT_MIN, INT_MAX);
        ASSERT_LT(w, INT_MAX);
        int n = g.Range(-10, -8);
        ASSERT_TRUE(n == -10 || n == -9);
    }
}

TEST(Random, FloatRangeIsInclusive) {
    RandomGenerator g(99);
    // Each starts at the opposite end, so the first draw replaces both unless it is exactly 1 or
    // 0.
    float lo = 1, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        float v = g.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        float r = g.Range(0.5f, 2.0f);
        ASSERT_GE(r, 0.5f);
        ASSERT_LE(r, 2.0f);
    }
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
    EXPECT_EQ(g.Range(3.0f, 3.0f), 3.0f);
    float rev = g.Range(2.0f, 1.0f);
    EXPECT_GE(rev, 1.0f);
    EXPECT_LE(rev, 2.0f);
}

TEST(Random, ShapesStayInsideTheirBounds) {
    RandomGenerator g(3);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LE(g.insideUnitCircle().sqrMagnitude(), 1.0f);
        ASSERT_LE(g.insideUnitSphere().sqrMagnitude(), 1.0f);
        ASSERT_NEAR(g.onUnitSphere().magnitude(), 1.0f, 1e-5f);
        engine::Quaternion q = g.rotation();
        ASSERT_NEAR(engine::Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
}

} // namespace
