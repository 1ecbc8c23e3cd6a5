/*
 * Simulates particles and trails on the CPU. Each system and trail enters a static list when
 * constructed and leaves it when destroyed, and the two UpdateAll functions walk those lists.
 * Simulate moves and expires the living particles first, then works out which stretch of emission
 * time the step covered and calls Emit for the rate and the bursts. Play, Stop, Pause and Clear
 * only change the state that Simulate reads, for one system or for its whole subtree. Trails need
 * no play state: Step ages their points and adds one when the object has moved far enough.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_ENUM(ParticleSystemSimulationSpace) {
    type.Value("Local", ParticleSystemSimulationSpace::Local).Value("World", ParticleSystemSimulationSpace::World);
}
ENGINE_ENUM(ParticleSystemShapeType) {
    type.Value("Point", ParticleSystemShapeType::Point)
        .Value("Sphere", ParticleSystemShapeType::Sphere)
        .Value("Cone", ParticleSystemShapeType::Cone)
        .Value("Box", ParticleSystemShapeType::Box);
}
// The quoted name, not the C++ one, is what is registered here; it is written out because the type
// is nested.
ENGINE_STRUCT_NAMED(ParticleSystem::MainModule, "ParticleSystem.MainModule") {
    using M = ParticleSystem::MainModule;
    type.Field("duration", &M::duration)
        .Field("loop", &M::loop)
        .Field("playOnAwake", &M::playOnAwake)
        .Field("startDelay", &M::startDelay)
        .Field("startLifetime", &M::startLifetime)
        .Field("startSpeed", &M::startSpeed)
        .Field("startSize", &M::startSize)
        .Field("startColor", &M::startColor)
        .Field("gravityModifier", &M::gravityModifier)
        .Field("maxParticles", &M::maxParticles)
        .Field("simulationSpace", &M::simulationSpace)
        .Field("useUnscaledTime", &M::useUnscaledTime)
        .Field("simulationSpeed", &M::simulationSpeed);
}
ENGINE_STRUCT_NAMED(ParticleSystem::Burst, "ParticleSystem.Burst") {
    type.Field("time", &ParticleSystem::Burst::time).Field("count", &ParticleSystem::Burst::count);
}
ENGINE_STRUCT_NAMED(ParticleSystem::EmissionModule, "ParticleSystem.EmissionModule") {
    using E = ParticleSystem::EmissionModule;
    type.Field("enabled", &E::enabled).Field("rateOverTime", &E::rateOverTime).Field("bursts", &E::bursts);
}
ENGINE_STRUCT_NAMED(ParticleSystem::ShapeModule, "ParticleSystem.ShapeModule") {
    using S = ParticleSystem::ShapeModule;
    type.Field("shapeType", &S::shapeType).Field("angle", &S::angle).Field("radius", &S::radius).Field("boxSize", &S::boxSize);
}
ENGINE_COMPONENT(ParticleSystem) {
    type.Base<Component>()
        .Field("main", &ParticleSystem::main)
        .Field("emission", &ParticleSystem::emission)
        .Field("shape", &ParticleSystem::shape)
        .Field("randomSeed", &ParticleSystem::randomSeed);
}
ENGINE_COMPONENT(TrailRenderer) {
    type.Base<Renderer>()
        .Field("time", &TrailRenderer::time)
        .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .Field("startWidth", &TrailRenderer::startWidth)
        .Field("endWidth", &TrailRenderer::endWidth)
        .Field("emitting", &TrailRenderer::emitting);
}

namespace {

std::vector<ParticleSystem*>& AllSystems() {
    static auto* all = new std::vector<ParticleSystem*>; // outlives systems destroyed at exit
    return *all;
}
std::vector<TrailRenderer*>& AllTrails() {
    static auto* all = new std::vector<TrailRenderer*>;
    return *all;
}
// Gives each system without a seed of its own a different one, in the order in which they first
// emit.
std::uint32_t g_seedCounter = 0;

} // namespace

ParticleSystem::ParticleSystem() { AllSystems().push_back(this); }
ParticleSystem::~ParticleSystem() { std::erase(AllSystems(), this); }

// Calls f on this system first, then on those of all descendants, depth first. Inactive children
// are included; systems already marked for destruction are not. f must not add or remove
// components or children, since the loops hold iterators into both lists.
template <typename F> void ParticleSystem::ForTree(bool withChildren, F&& f) {
    f(*this);
    if (!withChildren || !gameObject()) return;
    // A lambda can't refer to itself by name, so it receives itself as an argument to recurse.
    auto visit = [&](auto& self, Transform* t) -> void {
        for (Transform* c : t->children()) {
            for (const auto& comp : c->gameObject()->components())
                if (auto* p = dynamic_cast<ParticleSystem*>(comp.get()); p && !p->IsDestroyRequested()) f(*p);
            self(self, c);
        }
    };
    visit(visit, transform());
}

void ParticleSystem::Play(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) {
        // A paused system resumes where it was. One already running is left alone, so repeated
        // calls do not restart it; only a stopped one has its clock and carry reset.
        if (p.m_playing && p.m_paused) {
            p.m_paused = false;
            return;
        }
        if (p.m_playing) return;
        p.m_playing = true;
        p.m_paused = false;
        p.m_time = 0;
        p.m_emitCarry = 0;
        p.m_nextBurst = 0;
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForTree(withChildren, [behavior](ParticleSystem& p) {
        // Particles already in the air stay unless clearing is asked for. Clearing the pause as
        // well lets Simulate go on ageing them until they expire.
        p.m_playing = false;
        p.m_paused = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p.m_particles.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    // Simulate returns at once while this is set, so living particles freeze along with the
    // emission.
    ForTree(withChildren, [](ParticleSystem& p) { p.m_paused = true; });
}

void ParticleSystem::Clear(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) { p.m_particles.clear(); });
}

bool ParticleSystem::isEmitting() const {
    if (!m_playing || m_paused || !emission.enabled) return false;
    // m_time counts from Play and includes the start delay: with a delay of 1 and a duration of 5,
    // emission ends at 6.
    return main.loop || m_time < static_cast<double>(main.startDelay) + main.duration;
}

float ParticleSystem::time() const {
    // Position within the current cycle, held at 0 during the delay. With delay 1, duration 5 and
    // m_time 8.5, t is 7.5: a looping system reads 2.5, any other stays at 5. The test for zero
    // duration keeps fmod from returning NaN.
    double t = std::max(0.0, m_time - main.startDelay);
    if (main.duration <= 0) return 0;
    return static_cast<float>(main.loop ? std::fmod(t, static_cast<double>(main.duration))
                                        : std::min(t, static_cast<double>(main.duration)));
}

void ParticleSystem::EmitOne() {
    // At the limit the new particle is dropped; none of the living ones makes room for it.
    if (static_cast<int>(m_particles.size()) >= main.maxParticles) return;
    // Seeding waits for the first particle, so a randomSeed assigned after construction still
    // counts. A non-zero seed repeats the same sequence on every run.
    if (!m_seeded) {
        m_random.InitState(static_cast<std::int32_t>(randomSeed != 0 ? randomSeed : ++g_seedCounter));
        m_seeded = true;
    }
    Vector3 pos, dir;
    switch (shape.shapeType) {
    case ParticleSystemShapeType::Point: dir = m_random.onUnitSphere(); break;
    case ParticleSystemShapeType::Sphere:
        pos = m_random.insideUnitSphere() * shape.radius;
        // A point almost at the centre has no usable outward direction, so a random one is drawn.
        dir = pos.sqrMagnitude() > 1e-12f ? pos.normalized() : m_random.onUnitSphere();
        break;
    case ParticleSystemShapeType::Cone: {
        Vector2 c = m_random.insideUnitCircle();
        // The tangent grows without bound towards 90 degrees, hence the limit of 89. The same disc
        // sample sets position and tilt: at 45 degrees spread is 1, so a particle at the rim
        // leaves at 45 degrees and one in the centre goes straight along z.
        float spread = std::tan(std::clamp(shape.angle, 0.0f, 89.0f) * 3.14159265f / 180.0f);
        pos = Vector3(c.x * shape.radius, c.y * shape.radius, 0);
        dir = Vector3(c.x * spread, c.y * spread, 1).normalized();
        break;
    }
    case ParticleSystemShapeType::Box:
        pos = Vector3(m_random.Range(-0.5f, 0.5f) * shape.boxSize.x, m_random.Range(-0.5f, 0.5f) * shape.boxSize.y,
                      m_random.Range(-0.5f, 0.5f) * shape.boxSize.z);
        dir = Vector3::forward();
        break;
    }
    Particle p;
    p.position = pos;
    p.velocity = dir * main.startSpeed;
    // World particles are converted once, at birth, and no longer follow the object. Local ones
    // keep coordinates relative to it.
    if (main.simulationSpace == ParticleSystemSimulationSpace::World && gameObject()) {
        p.position = transform()->TransformPoint(pos);
        p.velocity = transform()->TransformDirection(p.velocity);
    }
    p.startLifetime = p.remainingLifetime = main.startLifetime;
    p.startSize = main.startSize;
    p.startColor = main.startColor;
    m_particles.push_back(p);
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::Simulate(float deltaTime) {
    if (m_paused) return;
    float dt = deltaTime * main.simulationSpeed;
    // Written as a negated comparison so that NaN is refused too.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Vector3 g(0, -9.81f * main.gravityModifier, 0);
    for (Particle& p : m_particles) {
        p.remainingLifetime -= dt;
        // Velocity is updated before position, so gravity acts within the same step: from rest
        // with dt 0.1 and a modifier of 1, y velocity becomes -0.981 and the particle drops
        // 0.0981.
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    // Removing the expired before emitting frees their places under maxParticles.
    std::erase_if(m_particles, [](const Particle& p) { return p.remainingLifetime <= 0; });
    if (!m_playing) return;

    // From here times are on the emission clock, which is negative during the delay. With delay 1,
    // a step from 0.9 to 1.1 gives prev -0.1 and now 0.1, and only the 0.1 seconds after the delay
    // emit.
    double prev = m_time - main.startDelay;
    m_time += dt;
    double now = m_time - main.startDelay;
    if (now <= 0) return;
    double duration = main.duration > 0 ? main.duration : 0;
    double start = std::max(prev, 0.0);
    double end = main.loop ? now : std::min(now, duration);
    if (end > start && emission.enabled) {
        // The fraction left over is carried to the next step, so the rate holds at any frame
        // length. At 10 per second and steps of 0.25, the sum is 2.5: two are emitted and 0.5
        // stays, then three.
        m_emitCarry += static_cast<float>(std::max(0.0f, emission.rateOverTime) * (end - start));
        int n = static_cast<int>(std::floor(m_emitCarry));
        m_emitCarry -= static_cast<float>(n);
        Emit(std::min(n, main.maxParticles));
        for (const Burst& b : emission.bursts) {
            if (duration <= 0) {
                // With no duration there is no cycle to repeat, and dividing by it below is
                // impossible, so the burst fires once.
                if (start <= b.time && b.time < end) Emit(b.count);
                continue;
            }
            auto k0 = static_cast<long long>(std::floor(start / duration));
            auto k1 = static_cast<long long>(std::floor(end / duration));
            // Limits a long step over a very short cycle to the last 17 cycles.
            k0 = std::max(k0, k1 - 16);
            for (long long k = k0; k <= k1; ++k) {
                // Tries the burst in each cycle the step touches. With duration 5 and a burst at
                // 0.5, a step from 9.9 to 10.6 tries 5.5 and 10.5 and fires the second. The
                // interval includes its start but not its end, so a burst on the border of two
                // steps fires in just one.
                double tb = static_cast<double>(k) * duration + b.time;
                if (start <= tb && tb < end) Emit(b.count);
            }
        }
    }
    // Only emission ends here; later calls still age the remaining particles.
    if (!main.loop && now >= duration) m_playing = false;
}

int ParticleSystem::GetParticles(Particle* out, int capacity) const {
    if (!out || capacity <= 0) return 0;
    int n = std::min(capacity, static_cast<int>(m_particles.size()));
    std::copy_n(m_particles.begin(), n, out);
    return n;
}

// Overwrites the first particles in place, to write back what GetParticles handed out. It never
// changes how many are alive: with 10 living, a count of 4 replaces four and a count of 20 uses
// the first ten.
void ParticleSystem::SetParticles(const Particle* in, int count) {
    if (!in || count <= 0) return;
    int n = std::min(count, static_cast<int>(m_particles.size()));
    std::copy_n(in, n, m_particles.begin());
}

void ParticleSystem::OnEnable() {
    // Starts this system alone, since each child has its own playOnAwake.
    if (main.playOnAwake) Play(false);
}

// A deactivated system starts afresh when it comes back (pooled effects rely on it).
void ParticleSystem::OnDisable() {
    // With m_playing false, the next Play takes the path that resets the clock.
    m_playing = false;
    m_paused = false;
    m_particles.clear();
}

void ParticleSystem::UpdateAll(float deltaTime, float unscaledDeltaTime) {
    auto& all = AllSystems();
    // Indexing survives growth of the list during the loop, where an iterator would not.
    for (std::size_t i = 0; i < all.size(); ++i) {
        ParticleSystem* p = all[i];
        if (p->IsDestroyRequested() || !p->gameObject() || !p->gameObject()->activeInHierarchy()) continue;
        p->Simulate(p->main.useUnscaledTime ? unscaledDeltaTime : deltaTime);
    }
}

TrailRenderer::TrailRenderer() { AllTrails().push_back(this); }
TrailRenderer::~TrailRenderer() { std::erase(AllTrails(), this); }

void TrailRenderer::Step(float deltaTime) {
    // An unusable step counts as zero: no point ages, but a new one can still be added.
    float dt = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime : 0.0f;
    for (Point& p : m_points) p.age += dt;
    // Runs even when emission is off, so a trail fades out after it stops. Expired points go
    // before the distance test, which then compares with a living point or finds none.
    std::erase_if(m_points, [this](const Point& p) { return p.age > time; });
    if (!emitting || !gameObject()) return;
    Vector3 here = transform()->position();
    // Distance is measured from the last stored point, not the last frame, so slow movement adds
    // up: at 0.04 per step and a minimum of 0.1, every third step adds a point.
    if (m_points.empty() || (here - m_points.back().position).magnitude() >= minVertexDistance)
        m_points.push_back({here, 0});
}

void TrailRenderer::UpdateAll(float deltaTime) {
    auto& all = AllTrails();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!all[i]->IsDestroyRequested() && all[i]->isActiveAndEnabled()) all[i]->Step(deltaTime);
}

} // namespace engine
