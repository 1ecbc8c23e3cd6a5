#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Random.h"
#include "engine/core/Vector3.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"

namespace engine {

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;
    float remainingLifetime = 0;
    float startLifetime = 0;
    float startSize = 1;
    Color startColor = Color::white();
};

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemShapeType { Point = 0, Sphere = 1, Cone = 2, Box = 3 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

// Particles simulated on the CPU, once per frame by UpdateAll; a backend draws them. A system
// plays from the moment it is played (or enabled, with playOnAwake) until it is stopped, or,
// when not looping, until `duration` has passed; it counts as stopped once it no longer emits
// and its last particle has died. Randomness is the system's own, from `randomSeed`.
class ParticleSystem : public Component {
public:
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
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float angle = 25;  // cone half-angle, degrees, around local +z
        float radius = 1;  // sphere and cone base
        Vector3 boxSize = Vector3::one();
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    std::uint32_t randomSeed = 0; // 0: taken from the order systems are created in

    ParticleSystem();
    ~ParticleSystem() override;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Emits now, also while stopped; capped by maxParticles.
    void Emit(int count);
    // Advances this system alone (tests and tools).
    void Simulate(float deltaTime);

    bool isPlaying() const { return m_playing && !m_paused; }
    bool isPaused() const { return m_paused; }
    bool isEmitting() const;
    bool isStopped() const { return !m_playing && m_particles.empty(); }
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    // Seconds since Play, wrapping at `duration` while looping.
    float time() const;

    // Copies up to `capacity` live particles; returns how many.
    int GetParticles(Particle* out, int capacity) const;
    // Replaces the first `count` live particles (count is capped by the live count).
    void SetParticles(const Particle* in, int count);
    const std::vector<Particle>& particles() const { return m_particles; }

    // Steps every particle system whose object is active: by deltaTime, or by
    // unscaledDeltaTime for useUnscaledTime systems.
    static void UpdateAll(float deltaTime, float unscaledDeltaTime);

    void OnEnable() override;
    void OnDisable() override;
    const char* TypeName() const override { return "ParticleSystem"; }

private:
    template <typename F> void ForTree(bool withChildren, F&& f);
    void EmitOne();

    std::vector<Particle> m_particles;
    RandomGenerator m_random;
    bool m_playing = false;
    bool m_paused = false;
    double m_time = 0;        // since Play, including the start delay
    float m_emitCarry = 0;    // fractional particles owed by the rate
    std::size_t m_nextBurst = 0;
    bool m_seeded = false;
};

// A ribbon behind a moving object: it keeps the positions the object passed through for
// `time` seconds while `emitting`.
class TrailRenderer : public Renderer {
public:
    float time = 5;
    float minVertexDistance = 0.1f;
    float startWidth = 1;
    float endWidth = 0;
    bool emitting = true;

    TrailRenderer();
    ~TrailRenderer() override;

    void Clear() { m_points.clear(); }
    int positionCount() const { return static_cast<int>(m_points.size()); }
    Vector3 GetPosition(int index) const { return m_points[static_cast<std::size_t>(index)].position; }
    void Step(float deltaTime);

    static void UpdateAll(float deltaTime);
    const char* TypeName() const override { return "TrailRenderer"; }

private:
    struct Point {
        Vector3 position;
        float age;
    };
    std::vector<Point> m_points;
};

} // namespace engine
