/*
 * Emits, moves and ages particles, and registers the component's settings for reflection.
 * UpdateAll steps each live system in an active hierarchy through Simulate, which first advances
 * the existing particles and then emits new ones for the stretch of time just passed. Rate and
 * bursts both go through Emit and EmitOne, so the particle limit holds for them as for direct
 * calls. Play, Stop and Pause only change flags and clocks that the next Simulate reads, apart
 * from clearing or reserving particles. Current colour and size are computed on request from a
 * particle's age and are not stored.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Mathf.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

// A curve is a list of keys, each [time, value] or [time, value, inTangent, outTangent]; a
// single number is a constant curve.
template <>
struct ValueOps<MinMaxCurve> {
    static constexpr FieldKind kind = FieldKind::List;
    static bool Read(MinMaxCurve& v, ValueReader& in) {
        double constant = 0;
        // A plain number becomes a single key at time 0, which makes the curve constant.
        if (in.ArraySize() < 0 && in.ReadDouble(constant)) {
            v.SetKeys({Keyframe(0, static_cast<float>(constant))});
            return true;
        }
        const int n = in.ArraySize();
        if (n < 0) return in.Fail("expected a number or an array of curve keys [time, value]");
        std::vector<Keyframe> keys;
        for (int i = 0; i < n; ++i) {
            auto el = in.Element(i);
            if (!el) return in.Fail("curve key " + std::to_string(i) + " is missing");
            // The zeros stand in for the tangents when a key gives only time and value.
            float k[4] = {0, 0, 0, 0};
            const int size = el->ArraySize();
            if ((size != 2 && size != 4) || !el->ReadFloats(k, size, "tvio"))
                return el->Fail("curve key " + std::to_string(i) + " is not [time, value] or [time, value, in, out]");
            if (!std::isfinite(k[0]) || !std::isfinite(k[1]))
                return el->Fail("curve key " + std::to_string(i) + " is not a finite number");
            keys.emplace_back(k[0], k[1], k[2], k[3]);
        }
        // Set only after every key has been read, so a failure part way leaves the curve as it
        // was.
        v.SetKeys(std::move(keys));
        return true;
    }
    // Writes the four-number form for each key, even for a curve that was read as a single number;
    // Read accepts that as an array of one key.
    static void Write(const MinMaxCurve& v, ValueWriter& out) {
        out.BeginArray();
        for (const Keyframe& k : v.keys()) {
            const float f[4] = {k.time, k.value, k.inTangent, k.outTangent};
            out.AppendElement().WriteFloats(f, 4);
        }
    }
    static bool GetFloat(const MinMaxCurve&, int, float&) { return false; }
    static bool SetFloat(MinMaxCurve&, int, float) { return false; }
};

ENGINE_ENUM(ParticleSystemSimulationSpace) {
    type.Value("Local", ParticleSystemSimulationSpace::Local).Value("World", ParticleSystemSimulationSpace::World);
}
ENGINE_ENUM(ParticleSystemShapeType) {
    type.Value("Point", ParticleSystemShapeType::Point)
        .Value("Sphere", ParticleSystemShapeType::Sphere)
        .Value("Cone", ParticleSystemShapeType::Cone)
        .Value("Box", ParticleSystemShapeType::Box);
}
ENGINE_STRUCT(GradientColorKey) {
    type.Field("color", &GradientColorKey::color).Field("time", &GradientColorKey::time);
}
ENGINE_STRUCT(Gradient) { type.Field("colorKeys", &Gradient::colorKeys); }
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
    type.Field("enabled", &S::enabled)
        .Field("shapeType", &S::shapeType)
        .Field("angle", &S::angle)
        .Field("radius", &S::radius)
        .Field("boxSize", &S::boxSize);
}
ENGINE_STRUCT_NAMED(ParticleSystem::ColorOverLifetimeModule, "ParticleSystem.ColorOverLifetimeModule") {
    using C = ParticleSystem::ColorOverLifetimeModule;
    type.Field("enabled", &C::enabled).Field("color", &C::color);
}
ENGINE_STRUCT_NAMED(ParticleSystem::SizeOverLifetimeModule, "ParticleSystem.SizeOverLifetimeModule") {
    using S = ParticleSystem::SizeOverLifetimeModule;
    type.Field("enabled", &S::enabled).Field("size", &S::size);
}
// Only settings are registered; running state such as the clock, the flags and the living
// particles is not among the fields.
ENGINE_COMPONENT(ParticleSystem) {
    type.Base<Component>()
        .Field("main", &ParticleSystem::main)
        .Field("emission", &ParticleSystem::emission)
        .Field("shape", &ParticleSystem::shape)
        .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
        .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
        .Field("randomSeed", &ParticleSystem::randomSeed)
        .Method("Emit", &ParticleSystem::Emit);
}

// Blends between the two keys around `time`. With keys listed at 0.8 and then 0.2, time 0.5 finds
// lo at 0.2 and hi at 0.8 and mixes them half and half. Outside the keys the colour of the
// earliest or latest one holds, and with no keys the result is white.
Color Gradient::Evaluate(float time) const {
    if (colorKeys.empty()) return Color::white();
    // Keys may be authored out of order: take the nearest key at or before and at or after.
    const GradientColorKey* lo = nullptr;
    const GradientColorKey* hi = nullptr;
    const GradientColorKey* first = &colorKeys.front();
    const GradientColorKey* last = &colorKeys.front();
    for (const GradientColorKey& k : colorKeys) {
        if (k.time < first->time) first = &k;
        if (k.time > last->time) last = &k;
        if (k.time <= time && (!lo || k.time > lo->time)) lo = &k;
        if (k.time >= time && (!hi || k.time < hi->time)) hi = &k;
    }
    if (!lo) return first->color;
    if (!hi) return last->color;
    // On an exact hit lo and hi share one time, and the division below would be by zero.
    if (hi->time <= lo->time) return lo->color;
    return Color::Lerp(lo->color, hi->color, (time - lo->time) / (hi->time - lo->time));
}

namespace {

std::vector<ParticleSystem*>& AllSystems() {
    static auto* all = new std::vector<ParticleSystem*>; // outlives systems destroyed at exit
    return *all;
}
// Systems with randomSeed 0 take 1, 2, 3 and so on in the order in which they first emit, so the
// same order gives the same seeds again.
std::uint32_t g_seedCounter = 0;

} // namespace

ParticleSystem::ParticleSystem() { AllSystems().push_back(this); }
ParticleSystem::~ParticleSystem() { std::erase(AllSystems(), this); }

// Calls f on this system and then, depth first, on the systems of all descendants. Inactive
// objects are visited too; only components about to be destroyed are passed over, and the objects
// below them are still searched.
template <typename F> void ParticleSystem::ForTree(bool withChildren, F&& f) {
    f(*this);
    if (!withChildren || !gameObject()) return;
    auto visit = [&](auto& self, Transform* t) -> void {
        for (Transform* c : t->children()) {
            for (const auto& comp : c->gameObject()->components())
                if (auto* p = dynamic_cast<ParticleSystem*>(comp.get()); p && !p->IsDestroyRequested()) f(*p);
            self(self, c);
        }
    };
    visit(visit, transform());
}

int ParticleSystem::Capacity() const { return std::clamp(main.maxParticles, 0, kMaxParticlesLimit); }

// Reserves the full limit at once so that emitting does not reallocate step by step. It only
// grows: lowering maxParticles neither frees memory nor removes living particles.
void ParticleSystem::EnsureCapacity() {
    const auto want = static_cast<std::size_t>(Capacity());
    if (m_particles.capacity() < want) m_particles.reserve(want);
}

void ParticleSystem::Awake() { EnsureCapacity(); }

void ParticleSystem::Play(bool withChildren) {
    // There are three cases: a paused system resumes where it was, a playing one is left alone,
    // and a stopped one starts again from time zero with its surviving particles kept. A return
    // inside the lambda ends the work for that one system, not for the tree.
    ForTree(withChildren, [](ParticleSystem& p) {
        p.EnsureCapacity();
        if (p.m_playing && p.m_paused) {
            p.m_paused = false;
            return;
        }
        if (p.m_playing) return;
        p.m_playing = true;
        p.m_paused = false;
        p.m_time = 0;
        p.m_emitCarry = 0;
    });
}

// Without the clearing behaviour the living particles stay and Simulate carries them to the end of
// their lifetimes. Dropping the pause flag matters for that, since a paused system does not move
// its particles.
void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForTree(withChildren, [behavior](ParticleSystem& p) {
        p.m_playing = false;
        p.m_paused = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p.m_particles.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) { p.m_paused = true; });
}

void ParticleSystem::Clear(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) { p.m_particles.clear(); });
}

// The start delay counts as emitting, although no particle appears until it has passed.
bool ParticleSystem::isEmitting() const {
    if (!m_playing || m_paused || !emission.enabled) return false;
    return main.loop || m_time < static_cast<double>(main.startDelay) + main.duration;
}

// Gives the position within the cycle, not counting the start delay. With a delay of 1, a duration
// of 5 and 13 seconds on the clock, a looping system reads 2 and a one-shot reads 5.
float ParticleSystem::time() const {
    const double t = std::max(0.0, m_time - main.startDelay);
    if (!(main.duration > 0)) return 0;
    const double d = main.duration;
    return static_cast<float>(main.loop ? std::fmod(t, d) : std::min(t, d));
}

void ParticleSystem::EmitOne() {
    const int cap = Capacity();
    if (static_cast<int>(m_particles.size()) >= cap) return;
    if (m_particles.size() == m_particles.capacity()) EnsureCapacity(); // maxParticles raised since Play
    // Seeding waits for the first particle, so a randomSeed assigned after construction still
    // takes effect. Once seeded, further particles continue the same random sequence.
    if (!m_seeded) {
        m_random.InitState(static_cast<std::int32_t>(randomSeed != 0 ? randomSeed : ++g_seedCounter));
        m_seeded = true;
    }
    Vector3 pos, dir = Vector3::forward();
    if (shape.enabled) {
        switch (shape.shapeType) {
        case ParticleSystemShapeType::Point: dir = m_random.onUnitSphere(); break;
        case ParticleSystemShapeType::Sphere:
            pos = m_random.insideUnitSphere() * shape.radius;
            // A point almost at the centre has no usable direction of its own, so a random one is
            // drawn instead.
            dir = pos.sqrMagnitude() > 1e-12f ? pos.normalized() : m_random.onUnitSphere();
            break;
        case ParticleSystemShapeType::Cone: {
            const Vector2 c = m_random.insideUnitCircle();
            // One disc point sets both the offset and the tilt: a particle at the centre flies
            // straight along z, one at the rim leans by the full angle. At 45 degrees the spread
            // is 1, so a point halfway out gets the direction (0.5, 0, 1) before normalizing. The
            // clamp stays below 90 degrees, where the tangent has no finite value.
            const float spread = std::tan(std::clamp(shape.angle, 0.0f, 89.0f) * Mathf::Deg2Rad);
            pos = Vector3(c.x * shape.radius, c.y * shape.radius, 0);
            dir = Vector3(c.x * spread, c.y * spread, 1).normalized();
            break;
        }
        case ParticleSystemShapeType::Box:
            // Spreads the start over the box centred on the origin, up to half its size each way;
            // the direction stays forward.
            pos = Vector3(m_random.Range(-0.5f, 0.5f) * shape.boxSize.x, m_random.Range(-0.5f, 0.5f) * shape.boxSize.y,
                          m_random.Range(-0.5f, 0.5f) * shape.boxSize.z);
            break;
        }
    }
    Particle p;
    p.position = pos;
    p.velocity = dir * main.startSpeed;
    // In World space the transform is applied once, at birth, so moving the object later does not
    // drag along particles already emitted. In Local space the values stay relative to the object.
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
    // The room left can be negative after maxParticles was lowered; the loop then does nothing, as
    // it does for a negative count.
    count = std::min(count, Capacity() - particleCount());
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::Simulate(float deltaTime) {
    if (m_paused) return;
    const float dt = deltaTime * main.simulationSpeed;
    // Written as a negated comparison so that NaN is rejected along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    const Vector3 g(0, -9.81f * main.gravityModifier, 0);
    for (Particle& p : m_particles) {
        p.remainingLifetime -= dt;
        // Velocity changes before position, so the new velocity already acts in this step;
        // swapping the two lines would alter the paths.
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(m_particles, [](const Particle& p) { return p.remainingLifetime <= 0; });
    // Stopped systems leave only here, after their remaining particles have been moved and the
    // expired ones removed.
    if (!m_playing) return;

    const double prev = m_time - main.startDelay;
    m_time += dt;
    const double now = m_time - main.startDelay;
    if (now <= 0) return;
    const double duration = main.duration > 0 ? main.duration : 0;
    // Emission covers the time from start up to but not including end, measured after the delay.
    // With a delay of 0.5, a clock at 0.4 and a step of 0.2, it runs from 0 to 0.1. A one-shot is
    // also cut off at its duration.
    const double start = std::max(prev, 0.0);
    const double end = main.loop ? now : std::min(now, duration);
    if (end > start && emission.enabled) {
        // The fraction is carried to the next step so that slow rates are not lost to rounding. At
        // 10 per second and steps of 0.25, the first step makes 2.5, emits 2 and keeps 0.5; the
        // next reaches 3 and emits 3.
        m_emitCarry += std::max(0.0, static_cast<double>(emission.rateOverTime)) * (end - start);
        const double whole = std::floor(m_emitCarry);
        m_emitCarry -= whole;
        // Limiting to the capacity before the cast keeps a huge rate or step within the range of
        // int.
        Emit(static_cast<int>(std::min(whole, static_cast<double>(Capacity()))));
        for (const Burst& b : emission.bursts) {
            // Only a looping system gets here with no duration, as a one-shot's window would be
            // empty. There are no cycles to repeat, so the burst fires once, at its own time.
            if (duration <= 0) {
                if (start <= b.time && b.time < end) Emit(b.count);
                continue;
            }
            // A long frame of a looping system may cross several cycles; a few are enough.
            auto k0 = static_cast<long long>(std::floor(start / duration));
            const auto k1 = static_cast<long long>(std::floor(end / duration));
            k0 = std::max(k0, k1 - 16);
            // Tests the burst's time in each cycle the window touches. With a duration of 2, a
            // burst at 0.5 and a window from 3.9 to 4.6, cycles 1 and 2 give 2.5 and 4.5, and only
            // the second fires. Since the end is excluded, a burst falling exactly on a step
            // boundary fires in the later step and not in both.
            for (long long k = k0; k <= k1; ++k) {
                const double tb = static_cast<double>(k) * duration + b.time;
                if (start <= tb && tb < end) Emit(b.count);
            }
        }
    }
    // A one-shot ends itself here, while its living particles go on in later calls.
    if (!main.loop && now >= duration) m_playing = false;
}

int ParticleSystem::GetParticles(Particle* out, int capacity) const {
    if (!out || capacity <= 0) return 0;
    const int n = std::min(capacity, particleCount());
    std::copy_n(m_particles.begin(), n, out);
    return n;
}

// Overwrites existing particles from the front and cannot add any. Data taken with GetParticles
// should be written back before the next Simulate, because removing expired particles shifts the
// ones behind them.
void ParticleSystem::SetParticles(const Particle* in, int count) {
    if (!in || count <= 0) return;
    const int n = std::min(count, particleCount());
    std::copy_n(in, n, m_particles.begin());
}

Color ParticleSystem::GetCurrentColor(const Particle& p) const {
    if (!colorOverLifetime.enabled) return p.startColor;
    return p.startColor * colorOverLifetime.color.Evaluate(p.normalizedAge());
}

float ParticleSystem::GetCurrentSize(const Particle& p) const {
    // A curve without keys counts as no change of size.
    if (!sizeOverLifetime.enabled || sizeOverLifetime.size.keys().empty()) return p.startSize;
    return p.startSize * sizeOverLifetime.size.Evaluate(p.normalizedAge());
}

void ParticleSystem::OnEnable() {
    // Starts this system alone; a child system follows its own playOnAwake.
    if (main.playOnAwake) Play(false);
}

// A deactivated system starts afresh when it comes back: pooled effects rely on it.
void ParticleSystem::OnDisable() {
    // The clock and the emission carry can be left as they are, because Play resets both when the
    // system is not playing.
    m_playing = false;
    m_paused = false;
    m_particles.clear();
}

void ParticleSystem::UpdateAll(float deltaTime, float unscaledDeltaTime) {
    auto& all = AllSystems();
    for (std::size_t i = 0; i < all.size(); ++i) {
        ParticleSystem* p = all[i];
        // A system passed over here is frozen, not stopped: its clock and particles stay put until
        // it is stepped again.
        if (p->IsDestroyRequested() || !p->gameObject() || !p->gameObject()->activeInHierarchy()) continue;
        p->Simulate(p->main.useUnscaledTime ? unscaledDeltaTime : deltaTime);
    }
}

} // namespace engine
