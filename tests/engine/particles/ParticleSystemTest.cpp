/*
 * Checks a particle system's emission, ageing, playback states, modules and scene loading by
 * stepping it by hand and comparing counts and values worked out in advance. The fixture starts
 * each test with a fresh active scene, and its Make helper gives a quiet system that emits only
 * what the test sets up. Time is passed in through Simulate or UpdateAll, so the tests set the
 * pace. Many steps are fractions such as 0.25 that a float holds exactly, which keeps the expected
 * counts exact too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"

#include "CountingNew.h"

using namespace engine;

namespace {

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("ParticleTest"));
    }
    void TearDown() override {
        Log::SetSink(nullptr);
        SceneRuntime::Reset();
    }
    // A system that emits only what a test asks for, with no shape and no gravity.
    ParticleSystem* Make(const char* name = "Fx") {
        auto* ps = GameObject::Create(name)->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.startLifetime = 100;
        ps->main.startSpeed = 0;
        ps->emission.rateOverTime = 0;
        ps->shape.enabled = false;
        // Systems with the same seed emit the same particles, which the shape test relies on.
        ps->randomSeed = 7;
        return ps;
    }
    static void Step(ParticleSystem* ps, float dt, int steps) {
        for (int i = 0; i < steps; ++i) ps->Simulate(dt);
    }
};

struct RateCase {
    float rate, dt;
    int steps, expected;
};

class Emission : public Particles, public ::testing::WithParamInterface<RateCase> {};

TEST_P(Emission, CountAfterTimeAtRate) {
    const RateCase c = GetParam();
    ParticleSystem* ps = Make();
    ps->emission.rateOverTime = c.rate;
    ps->Play();
    Step(ps, c.dt, c.steps);
    // At 3/s in steps of 0.5 s each step adds 1.5, so three steps make 4.5 and 4 are alive. A
    // negative rate emits nothing.
    EXPECT_EQ(ps->particleCount(), c.expected);
}

// Fractions carry over: 2.5 per step of 0.25 s at 10/s gives 2, 3, 2, 3.
INSTANTIATE_TEST_SUITE_P(Rates, Emission,
                         ::testing::Values(RateCase{8, 0.125f, 8, 8}, RateCase{10, 0.25f, 4, 10},
                                           RateCase{3, 0.5f, 3, 4}, RateCase{10, 0.25f, 1, 2},
                                           RateCase{0, 0.5f, 10, 0}, RateCase{-5, 0.5f, 4, 0}));

TEST_F(Particles, RateIsCappedByMaxParticles) {
    ParticleSystem* ps = Make();
    ps->main.maxParticles = 5;
    ps->emission.rateOverTime = 100;
    ps->Play();
    Step(ps, 0.5f, 3);
    EXPECT_EQ(ps->particleCount(), 5);
    ps->Emit(10);
    EXPECT_EQ(ps->particleCount(), 5);
}

TEST_F(Particles, BurstFiresInTheStepThatReachesItsTime) {
    ParticleSystem* ps = Make();
    ps->main.duration = 2;
    ps->main.loop = false;
    ps->emission.bursts = {{0.5f, 5}};
    ps->Play();
    Step(ps, 0.25f, 2); // covers [0, 0.5)
    EXPECT_EQ(ps->particleCount(), 0);
    Step(ps, 0.25f, 1); // [0.5, 0.75)
    EXPECT_EQ(ps->particleCount(), 5);
    Step(ps, 0.25f, 5); // to 2 s: the system ends, the burst never repeats
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(Particles, BurstRepeatsEveryCycleWhileLooping) {
    ParticleSystem* ps = Make();
    ps->main.duration = 1;
    ps->emission.bursts = {{0.5f, 3}, {0.0f, 1}};
    ps->Play();
    Step(ps, 0.25f, 8); // two cycles: 3 + 1 each
    EXPECT_EQ(ps->particleCount(), 8);
    // After 2 s the time has wrapped to 0. The burst at 0 has fired at 0 s and 1 s; its third turn
    // belongs to the next step.
    EXPECT_FLOAT_EQ(ps->time(), 0.0f);
}

TEST_F(Particles, StartDelayHoldsEmission) {
    ParticleSystem* ps = Make();
    ps->main.startDelay = 0.5f;
    ps->emission.rateOverTime = 4;
    ps->Play();
    // These two steps use up the delay exactly; the two after them add 4 * 0.25 = 1 particle each.
    Step(ps, 0.25f, 2);
    EXPECT_EQ(ps->particleCount(), 0);
    Step(ps, 0.25f, 2);
    EXPECT_EQ(ps->particleCount(), 2);
}

// Lifetime 0.5 s, 4 per second, 1 s long: particles die two steps after birth, and the
// system counts as stopped once the last one has gone.
TEST_F(Particles, LifetimeExpiryAndEndOfANonLoopingSystem) {
    ParticleSystem* ps = Make();
    ps->main.duration = 1;
    ps->main.loop = false;
    ps->main.startLifetime = 0.5f;
    ps->emission.rateOverTime = 4;
    ps->Play();
    // A particle is not aged in the step of its birth. The first, born in step 1, is aged in steps
    // 2 and 3 and dies in step 3, where another is born, so the count stays at 2. Emission ends
    // with step 4, when 1 s is reached, and the last two run out in steps 5 and 6.
    const int counts[] = {1, 2, 2, 2, 1, 0};
    const bool playing[] = {true, true, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        ps->Simulate(0.25f);
        EXPECT_EQ(ps->particleCount(), counts[i]) << "step " << i + 1;
        EXPECT_EQ(ps->isPlaying(), playing[i]) << "step " << i + 1;
    }
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FLOAT_EQ(ps->time(), 1.0f);
}

TEST_F(Particles, SizeAndColourOverLifetimeAtMidLife) {
    ParticleSystem* ps = Make();
    ps->main.startLifetime = 2;
    ps->main.startSize = 2;
    ps->main.startColor = Color(1, 1, 0.5f, 1);
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = AnimationCurve::Linear(0, 1, 1, 0);
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color.colorKeys = {{Color(1, 1, 1, 1), 0}, {Color(1, 0, 0, 0), 1}};
    ps->Emit(1);
    Step(ps, 0.5f, 2);
    ASSERT_EQ(ps->particleCount(), 1);
    const Particle& p = ps->particles()[0];
    EXPECT_FLOAT_EQ(p.normalizedAge(), 0.5f);
    // At half life the curve gives 0.5, which times the start size 2 is 1. The gradient gives (1,
    // 0.5, 0.5, 0.5) there, and multiplied by the start colour (1, 1, 0.5, 1) that is (1, 0.5,
    // 0.25, 0.5).
    EXPECT_NEAR(ps->GetCurrentSize(p), 1.0f, 1e-5f);
    const Color c = ps->GetCurrentColor(p);
    EXPECT_NEAR(c.r, 1.0f, 1e-6f);
    EXPECT_NEAR(c.g, 0.5f, 1e-6f);
    EXPECT_NEAR(c.b, 0.25f, 1e-6f);
    EXPECT_NEAR(c.a, 0.5f, 1e-6f);
    ps->sizeOverLifetime.enabled = ps->colorOverLifetime.enabled = false;
    // The modules are applied when the size or colour is asked for and not stored in the particle,
    // so turning them off gives the start values back.
    EXPECT_FLOAT_EQ(ps->GetCurrentSize(p), 2.0f);
    EXPECT_EQ(ps->GetCurrentColor(p), Color(1, 1, 0.5f, 1));
}

TEST(Gradient, EvaluatesBetweenNearestKeysInAnyOrder) {
    Gradient g;
    EXPECT_EQ(g.Evaluate(0.3f), Color::white());
    g.colorKeys = {{Color(0, 0, 1, 1), 1}, {Color(0, 0, 0, 1), 0}, {Color(1, 0, 0, 0), 0.5f}};
    struct { float t; Color want; } cases[] = {
        {-1, Color(0, 0, 0, 1)},     {0, Color(0, 0, 0, 1)},     {0.25f, Color(0.5f, 0, 0, 0.5f)},
        {0.5f, Color(1, 0, 0, 0)},   {0.75f, Color(0.5f, 0, 0.5f, 0.5f)}, {2, Color(0, 0, 1, 1)},
    };
    // Times outside the keys take the nearest end key. 0.25 lies halfway between the keys at 0 and
    // 0.5, so it gives (0.5, 0, 0, 0.5). Green is 0 in each key and is not compared.
    for (const auto& c : cases) {
        const Color got = g.Evaluate(c.t);
        EXPECT_NEAR(got.r, c.want.r, 1e-6f) << c.t;
        EXPECT_NEAR(got.b, c.want.b, 1e-6f) << c.t;
        EXPECT_NEAR(got.a, c.want.a, 1e-6f) << c.t;
    }
}

TEST_F(Particles, StopKeepsParticlesStopAndClearRemovesThem) {
    ParticleSystem* ps = Make();
    ps->emission.rateOverTime = 4;
    ps->Play();
    Step(ps, 0.5f, 2);
    ASSERT_EQ(ps->particleCount(), 4);

    // Stop alone ends emission only. The system is neither playing nor stopped while old particles
    // live; isStopped needs both no emission and no particles.
    ps->Stop();
    Step(ps, 0.5f, 2);
    EXPECT_EQ(ps->particleCount(), 4); // no new ones, the old ones live on
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isStopped());

    ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(Particles, PauseFreezesAndPlayResumes) {
    ParticleSystem* ps = Make();
    ps->main.startLifetime = 1;
    ps->emission.rateOverTime = 4;
    ps->Play();
    Step(ps, 0.25f, 2);
    ps->Pause();
    EXPECT_TRUE(ps->isPaused());
    EXPECT_FALSE(ps->isPlaying());
    // Two seconds pass, twice the particles' life, so they would be gone if the pause let them
    // age.
    Step(ps, 0.25f, 8);
    EXPECT_EQ(ps->particleCount(), 2);
    EXPECT_FLOAT_EQ(ps->particles()[0].remainingLifetime, 0.75f);
    ps->Play();
    Step(ps, 0.25f, 1);
    EXPECT_EQ(ps->particleCount(), 3);
    // Play after a pause goes on from 0.5 s and does not start over.
    EXPECT_FLOAT_EQ(ps->time(), 0.75f);
}

TEST_F(Particles, ClearAndStopReachChildSystems) {
    ParticleSystem* parent = Make("Parent");
    ParticleSystem* child = Make("Child");
    child->transform()->SetParent(parent->transform());
    parent->Emit(2);
    child->Emit(3);
    // false limits the call to the parent. Play without arguments and Stop with true go down to
    // the child, whose 3 particles must also go before it counts as stopped.
    parent->Clear(false);
    EXPECT_EQ(child->particleCount(), 3);
    child->emission.rateOverTime = 4;
    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(child->isStopped());
}

TEST_F(Particles, GravityAndWorldSpaceByHand) {
    ParticleSystem* ps = Make();
    ps->transform()->localPosition = {10, 0, 0};
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    // With the shape off, particles leave along +z, hence z = 1 after one second at speed 1.
    ps->main.startSpeed = 1;
    ps->main.gravityModifier = 1;
    ps->Emit(1);
    ps->transform()->localPosition = {0, 0, 0}; // world particles stay where they were born
    Step(ps, 0.5f, 2);
    const Particle& p = ps->particles()[0];
    // Velocity first, then position: y = -(4.905 * 0.5) - (9.81 * 0.5).
    EXPECT_NEAR(p.velocity.y, -9.81f, 1e-4f);
    EXPECT_NEAR(p.position.y, -7.3575f, 1e-4f);
    EXPECT_NEAR(p.position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.position.z, 1.0f, 1e-5f);
}

TEST_F(Particles, ShapesPlaceParticlesInsideThemAndSeedsRepeat) {
    struct { ParticleSystemShapeType shape; float radius; } cases[] = {
        {ParticleSystemShapeType::Sphere, 2}, {ParticleSystemShapeType::Cone, 0.5f}, {ParticleSystemShapeType::Box, 1}};
    for (const auto& c : cases) {
        ParticleSystem* a = Make("A");
        ParticleSystem* b = Make("B");
        for (ParticleSystem* ps : {a, b}) {
            ps->shape.enabled = true;
            ps->shape.shapeType = c.shape;
            ps->shape.radius = c.radius;
            ps->main.startSpeed = 1;
            ps->Emit(50);
        }
        // Both systems have the seed from Make, so particle i must be equal in the two. No step is
        // taken, so the positions are still those of birth.
        for (int i = 0; i < 50; ++i) {
            const Particle& p = a->particles()[static_cast<std::size_t>(i)];
            EXPECT_EQ(p.position, b->particles()[static_cast<std::size_t>(i)].position);
            if (c.shape == ParticleSystemShapeType::Box) {
                EXPECT_LE(std::abs(p.position.x), 0.5f);
                EXPECT_LE(std::abs(p.position.z), 0.5f);
            } else {
                EXPECT_LE(p.position.magnitude(), c.radius + 1e-5f);
            }
            if (c.shape == ParticleSystemShapeType::Cone) {
                EXPECT_FLOAT_EQ(p.position.z, 0.0f);
                // The cosine of 25 degrees is about 0.906, so at speed 1 the z part stays above
                // 0.9.
                EXPECT_GT(p.velocity.z, 0.9f); // within 25 degrees of +z
            }
            EXPECT_NEAR(p.velocity.magnitude(), 1.0f, 1e-4f);
        }
    }
}

TEST_F(Particles, PlayingNeverAllocates) {
    ParticleSystem* ps = Make();
    ps->main.maxParticles = 200;
    // 1000 per second for 0.3 s would keep 300 alive, so the system runs into its limit of 200
    // while particles keep dying and being replaced.
    ps->main.startLifetime = 0.3f;
    ps->emission.rateOverTime = 1000;
    ps->emission.bursts = {{0.1f, 50}};
    ps->main.duration = 0.5f;
    ps->Play();
    // Counting starts after Play, so setting up may allocate; only the 200 updates may not. They
    // span 3.3 s, over six cycles of 0.5 s, so looping and repeated bursts are covered.
    const long before = testalloc::allocations.load();
    for (int i = 0; i < 200; ++i) ParticleSystem::UpdateAll(1.0f / 60.0f);
    EXPECT_EQ(testalloc::allocations.load() - before, 0);
    EXPECT_EQ(ps->particleCount(), 200);
}

TEST_F(Particles, UpdateAllSkipsInactiveObjectsAndHonoursUnscaledTime) {
    ParticleSystem* scaled = Make("Scaled");
    ParticleSystem* unscaled = Make("Unscaled");
    ParticleSystem* hidden = Make("Hidden");
    unscaled->main.useUnscaledTime = true;
    for (ParticleSystem* ps : {scaled, unscaled, hidden}) {
        ps->emission.rateOverTime = 4;
        ps->Play();
    }
    hidden->gameObject()->SetActive(false);
    hidden->main.playOnAwake = false;
    // The first argument is scaled time and the second unscaled, so 1 s at 4/s gives the unscaled
    // system its 4 particles.
    ParticleSystem::UpdateAll(0, 1); // a paused game: scaled time stands still
    EXPECT_EQ(scaled->particleCount(), 0);
    EXPECT_EQ(unscaled->particleCount(), 4);
    EXPECT_EQ(hidden->particleCount(), 0);
    EXPECT_FALSE(hidden->isPlaying()); // deactivation stops and clears
}

TEST_F(Particles, PlayOnAwakeStartsWhenEnabledAndDeactivationStartsAfresh) {
    GameObject* go = GameObject::Create("Fx");
    go->SetActive(false);
    // Adding the component to an inactive object must not start it. This system keeps its
    // defaults, which include playOnAwake and emit 5 particles in half a second.
    auto* ps = go->AddComponent<ParticleSystem>();
    EXPECT_FALSE(ps->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 5);
    go->SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    go->SetActive(true);
    EXPECT_FLOAT_EQ(ps->time(), 0.0f);
}

TEST_F(Particles, GetAndSetParticlesThroughACallerBuffer) {
    ParticleSystem* ps = Make();
    ps->Emit(3);
    Particle buf[8];
    // The result is the smaller of the buffer size and the live count, and a null buffer copies
    // none.
    EXPECT_EQ(ps->GetParticles(buf, 2), 2);
    EXPECT_EQ(ps->GetParticles(buf, 8), 3);
    EXPECT_EQ(ps->GetParticles(nullptr, 8), 0);
    // Changes the five unused entries too; the live count stops SetParticles from taking them in.
    for (Particle& p : buf) p.startColor.a = 0.25f;
    ps->SetParticles(buf, 8); // capped by the live count
    EXPECT_EQ(ps->particleCount(), 3);
    for (const Particle& p : ps->particles()) EXPECT_FLOAT_EQ(p.startColor.a, 0.25f);
}

TEST_F(Particles, ScenesAuthorEveryModule) {
    const char* text = R"({"objects": [{"name": "Fx", "components": [{"type": "ParticleSystem",
        "main": {"duration": 2, "loop": false, "playOnAwake": false, "startLifetime": 1.5,
                 "startColor": "#FF000080", "maxParticles": 20, "simulationSpace": "World"},
        "emission": {"rateOverTime": 3, "bursts": [{"time": 0.5, "count": 4}]},
        "shape": {"shapeType": "Sphere", "radius": 0.5},
        "colorOverLifetime": {"enabled": true, "color": {"colorKeys": [
            {"color": "#FFFFFF", "time": 0}, {"color": [1, 1, 1, 0], "time": 1}]}},
        "sizeOverLifetime": {"enabled": true, "size": [[0, 0], [1, 2]]}}]}]})";
    ASSERT_TRUE(SceneLoader::LoadText(text, "fx.json", SceneManager::GetActiveScene()));
    auto* ps = GameObject::Find("Fx")->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FALSE(ps->main.loop);
    // The scene's playOnAwake must be in place before the component is enabled, or it would be
    // playing by now.
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->main.maxParticles, 20);
    EXPECT_EQ(ps->main.simulationSpace, ParticleSystemSimulationSpace::World);
    EXPECT_NEAR(ps->main.startColor.a, 128.0f / 255.0f, 1e-3f);
    ASSERT_EQ(ps->emission.bursts.size(), 1u);
    EXPECT_EQ(ps->emission.bursts[0].count, 4);
    EXPECT_EQ(ps->shape.shapeType, ParticleSystemShapeType::Sphere);
    ASSERT_EQ(ps->colorOverLifetime.color.colorKeys.size(), 2u);
    // A six-digit colour is opaque, so halfway to the key with alpha 0 gives 0.5.
    EXPECT_FLOAT_EQ(ps->colorOverLifetime.color.Evaluate(0.5f).a, 0.5f);
    EXPECT_FLOAT_EQ(ps->sizeOverLifetime.size.Evaluate(1), 2.0f);
}

// Every cut of an authored system, and odd values in each module, load or fail cleanly.
TEST_F(Particles, DamagedDescriptionsNeverCrash) {
    Log::SetSink([](LogLevel, std::string_view) {});
    const std::string full = R"({"objects": [{"name": "Fx", "components": [{"type": "ParticleSystem",
        "main": {"maxParticles": 2000000000, "duration": -1, "startLifetime": 0.5},
        "emission": {"rateOverTime": 1e30, "bursts": [{"time": -1, "count": -5}, {"time": 0, "count": 99999999}]},
        "colorOverLifetime": {"enabled": true, "color": {"colorKeys": [{"color": "#zz", "time": "x"}]}},
        "sizeOverLifetime": {"enabled": true, "size": 2}}]}]})";
    // For a cut text only the absence of a crash counts, so the result of LoadText is ignored.
    // Each cut gets a fresh scene, which keeps remains of the one before out of it.
    for (std::size_t cut = 0; cut <= full.size(); cut += 7) {
        SceneRuntime::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("Cut"));
        SceneLoader::LoadText(full.substr(0, cut), "cut.json", SceneManager::GetActiveScene());
    }
    ASSERT_TRUE(SceneLoader::LoadText(full, "odd.json", SceneManager::GetActiveScene()));
    auto* ps = GameObject::Find("Fx")->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    ps->Play();
    for (int i = 0; i < 20; ++i) ps->Simulate(0.25f);
    // The authored 2000000000 is held to the limit, even with a burst count of 99999999 and a rate
    // of 1e30.
    EXPECT_LE(ps->particleCount(), ParticleSystem::kMaxParticlesLimit);
    // A bare number is read as a constant curve.
    EXPECT_FLOAT_EQ(ps->sizeOverLifetime.size.Evaluate(0.3f), 2.0f);
}

TEST_F(Particles, ABrokenCurveIsReportedAndSkipped) {
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    const char* text = R"({"objects": [{"name": "Fx", "components": [{"type": "ParticleSystem",
        "main": {"startSize": 3}, "sizeOverLifetime": {"enabled": true, "size": [[0, 1], "big"]}}]}]})";
    // Loading still succeeds, and the values beside the broken curve are kept.
    ASSERT_TRUE(SceneLoader::LoadText(text, "broken.json", SceneManager::GetActiveScene()));
    auto* ps = GameObject::Find("Fx")->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FLOAT_EQ(ps->main.startSize, 3.0f);
    bool named = false;
    // Both the file and the key must be named in one line. Keys count from 0, so "big" is key 1.
    for (const std::string& l : lines)
        named |= l.find("broken.json") != std::string::npos && l.find("curve key 1") != std::string::npos;
    EXPECT_TRUE(named);
}

} // namespace
