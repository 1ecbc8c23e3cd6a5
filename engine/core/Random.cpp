/*
 * Produces repeatable pseudo-random numbers from a 128-bit state that NextU64 steps; the floats,
 * integers, points and rotations are all derived from its output. Several functions redraw until a
 * value fits, so one call may use up a varying number of steps, and replaying a run needs the same
 * calls in the same order. The state is updated without a lock, so one generator must not be used
 * by two threads at once.
 */
#include "engine/core/Random.h"

#include <cmath>

namespace engine {

namespace {
std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

void RandomGenerator::InitState(std::int32_t seed) {
    // The unsigned 32-bit step stops sign extension: seed -1 becomes 0xFFFFFFFF. SplitMix64
    // advances x on each call and its mixing is one-to-one, so the two words differ and cannot
    // both be 0.
    std::uint64_t x = static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed));
    m_state.s0 = SplitMix64(x);
    m_state.s1 = SplitMix64(x);
}

void RandomGenerator::SetState(const State& s) {
    if (s.s0 == 0 && s.s1 == 0) {
        InitState(0);
        return;
    }
    m_state = s;
}

std::uint64_t RandomGenerator::NextU64() {
    // The local names are crossed: s1 takes the old first word and s0 the old second. The result
    // is their sum before the update.
    std::uint64_t s1 = m_state.s0;
    const std::uint64_t s0 = m_state.s1;
    const std::uint64_t result = s0 + s1;
    m_state.s0 = s0;
    s1 ^= s1 << 23;
    m_state.s1 = s1 ^ s0 ^ (s1 >> 18) ^ (s0 >> 5);
    return result;
}

float RandomGenerator::value() {
    // 24 bits fit a float's mantissa exactly, so 0 and 1 are both reachable.
    std::uint32_t bits = static_cast<std::uint32_t>(NextU64() >> 40);
    return static_cast<float>(bits) / 16777215.0f;
}

float RandomGenerator::Range(float min, float max) {
    float t = value();
    float r = min + (max - min) * t;
    // rounding may step a hair past an end
    if (min <= max) return r < min ? min : (r > max ? max : r);
    return r < max ? max : (r > min ? min : r);
}

std::uint64_t RandomGenerator::Below(std::uint64_t n) {
    // rejection of the incomplete top block keeps every residue equally likely
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t r;
    do {
        r = NextU64();
    } while (r >= limit);
    return r % n;
}

int RandomGenerator::Range(int min, int max) {
    if (min == max) return min;
    if (min < max) {
        // Widening first matters because max - min can exceed the int range.
        std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
        return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(Below(span)));
    }
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(min) - max);
    // Range(5, 2) has span 3 and yields 3, 4 or 5.
    return static_cast<int>(static_cast<std::int64_t>(max) + 1 + static_cast<std::int64_t>(Below(span)));
}

Vector2 RandomGenerator::insideUnitCircle() {
    for (;;) {
        Vector2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 RandomGenerator::insideUnitSphere() {
    for (;;) {
        Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 RandomGenerator::onUnitSphere() {
    for (;;) {
        Vector3 p = insideUnitSphere();
        float m2 = p.sqrMagnitude();
        // Very short vectors are redrawn, since dividing by a length near 0 would magnify
        // rounding.
        if (m2 > 1e-4f) return p / std::sqrt(m2);
    }
}

Quaternion RandomGenerator::rotation() {
    for (;;) {
        Quaternion q(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        float m2 = Quaternion::Dot(q, q);
        // Keeping only points inside the 4D unit ball makes directions uniform; corners of the
        // cube would otherwise be favoured. About three draws in ten pass.
        if (m2 > 1e-4f && m2 <= 1.0f) return q.normalized();
    }
}

RandomGenerator& Random::Shared() {
    static RandomGenerator g(0);
    return g;
}

} // namespace engine
