#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Color.h"
#include "engine/core/Random.h"
#include "engine/core/Vector3.h"
#include "engine/scene/Component.h"

namespace engine {

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;
    float remainingLifetime = 0;
    float startLifetime = 0;
    float startSize = 1;
    Color startColor = Color::white();

    // 0 when born, 1 when it dies.
    float normalizedAge() const {
        return startLifetime > 0 ? 1.0f - remainingLifetime / startLifetime : 1.0f;
    }
};

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemShapeType { Point = 0, Sphere = 1, Cone = 2, Box = 3 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

// A key curve authored in files as [[time, value], ...] or [[time, value, in, out], ...].
class MinMaxCurve : public AnimationCurve {
public:
    using AnimationCurve::AnimationCurve;
    MinMaxCurve() = default;
    MinMaxCurve(const AnimationCurve& c) : AnimationCurve(c) {}
};

struct GradientColorKey {
    Color color = Color::white();
    float time = 0; // 0..1
};

// Colour (alpha included) blended linearly between keys sorted by time; before the first key
// and after the last it holds their colour; no keys gives white.
struct Gradient {
    std::vector<GradientColorKey> colorKeys;
    Color Evaluate(float time) const;
};

// Particles simulated on the CPU once per frame by UpdateAll (the renderer draws them from
// particles()). A system plays from Play (or enabling, with playOnAwake) until it is stopped,
// or, when not looping, until `duration` has passed; it counts as stopped once it no longer
// emits and its last particle has died. Storage for maxParticles is taken when the system
// wakes or plays, so emitting and stepping never allocate. Randomness is the system's own,
// seeded from `randomSeed` (0: from the order systems are created in).
class ParticleSystem : public Component {
public:
    // Refused above this, whatever a file asks for.
    static constexpr int kMaxParticlesLimit = 100000;

    struct MainModule {
        float duration = 5;
        bool loop = true;
        bool playOnAwake = true;
        float startDelay = 0;
        float startLifetime = 5;
        float startSpeed = 5;
        float startSize = 1;
        Color startColor = Color::white();
        float gravityModifier = 0;
        int maxParticles = 1000;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        bool useUnscaledTime = false;
        float simulationSpeed = 1;
    };
    struct Burst {
        float time = 0;
        int count = 0;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;
        std::vector<Burst> bursts;
    };
    struct ShapeModule {
        bool enabled = true; // off: every particle starts at the origin, moving along +z
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float angle = 25;  // cone half-angle, degrees, around local +z
        float radius = 1;  // sphere and cone base
        Vector3 boxSize = Vector3::one();
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color; // multiplies the start colour, by normalised age
    };
    struct SizeOverLifetimeModule {
        bool enabled = false;
        MinMaxCurve size; // multiplies the start size, by normalised age
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    ColorOverLifetimeModule colorOverLifetime;
    SizeOverLifetimeModule sizeOverLifetime;
    std::uint32_t randomSeed = 0;

    ParticleSystem();
    ~ParticleSystem() override;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Emits now, also while stopped; capped by maxParticles.
    void Emit(int count);
    // Advances this system alone by deltaTime (tests and tools; UpdateAll calls it).
    void Simulate(float deltaTime);

    bool isPlaying() const { return m_playing && !m_paused; }
    bool isPaused() const { return m_paused; }
    bool isEmitting() const;
    bool isStopped() const { return !m_playing && m_particles.empty(); }
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    // Seconds since Play (after the start delay), wrapping at `duration` while looping.
    float time() const;

    // Copies up to `capacity` live particles into `out`; returns how many.
    int GetParticles(Particle* out, int capacity) const;
    // Replaces the first `count` live particles (capped by the live count).
    void SetParticles(const Particle* in, int count);
    const std::vector<Particle>& particles() const { return m_particles; }

    // What the renderer draws: start values shaped by the over-lifetime modules.
    Color GetCurrentColor(const Particle& p) const;
    float GetCurrentSize(const Particle& p) const;

    // Steps every system whose object is active in the hierarchy: by deltaTime, or by
    // unscaledDeltaTime for useUnscaledTime systems. The app loop calls it once per frame.
    static void UpdateAll(float deltaTime, float unscaledDeltaTime);
    static void UpdateAll(float deltaTime) { UpdateAll(deltaTime, deltaTime); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    template <typename F> void ForTree(bool withChildren, F&& f);
    void EnsureCapacity();
    int Capacity() const;
    void EmitOne();

    std::vector<Particle> m_particles;
    RandomGenerator m_random;
    bool m_playing = false;
    bool m_paused = false;
    double m_time = 0;      // since Play, including the start delay
    double m_emitCarry = 0; // fractional particles owed by the rate
    bool m_seeded = false;
};

} // namespace engine
