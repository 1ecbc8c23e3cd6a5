#pragma once
#include <cstdint>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine {

// xorshift128+ generator, seeded through splitmix64. The same seed gives the same sequence on
// every platform: only integer steps and exactly rounded float operations are involved.
class RandomGenerator {
public:
    struct State {
        std::uint64_t s0 = 0, s1 = 0;
        bool operator==(const State&) const = default;
    };

    explicit RandomGenerator(std::int32_t seed = 0) { InitState(seed); }

    void InitState(std::int32_t seed);
    State GetState() const { return m_state; }
    // A state of all zeros would repeat zeros forever; it is replaced by the seed-0 state.
    void SetState(const State& s);

    std::uint64_t NextU64();
    // Uniform in [0, 1], both ends included.
    float value();
    // Uniform in [min, max], both ends included.
    float Range(float min, float max);
    // Uniform in [min, max) without bias; min when min == max. When max < min the result
    // lies in (max, min].
    int Range(int min, int max);
    Vector2 insideUnitCircle();
    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();
    Quaternion rotation();

private:
    // Uniform in [0, n) for n > 0.
    std::uint64_t Below(std::uint64_t n);
    State m_state;
};

// The one generator the game shares. Seeded with 0 until someone calls InitState.
class Random {
public:
    static void InitState(std::int32_t seed) { Shared().InitState(seed); }
    static RandomGenerator::State GetState() { return Shared().GetState(); }
    static void SetState(const RandomGenerator::State& s) { Shared().SetState(s); }
    static float value() { return Shared().value(); }
    static float Range(float min, float max) { return Shared().Range(min, max); }
    static int Range(int min, int max) { return Shared().Range(min, max); }
    static Vector2 insideUnitCircle() { return Shared().insideUnitCircle(); }
    static Vector3 insideUnitSphere() { return Shared().insideUnitSphere(); }
    static Vector3 onUnitSphere() { return Shared().onUnitSphere(); }
    static Quaternion rotation() { return Shared().rotation(); }
    static RandomGenerator& Shared();
};

} // namespace engine
