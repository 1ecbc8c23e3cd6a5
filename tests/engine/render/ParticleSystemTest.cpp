/*
 * Drives particle systems and trails by hand with fixed time steps, so that counts and ages can be
 * worked out exactly. Systems are built inactive, configured, and then either activated, which
 * starts them through playOnAwake, or given particles directly with Emit. The tests follow
 * emission, pausing, stopping, clearing and the passing of Play and Stop to children. The trail
 * test moves an object between updates and checks which points are still young enough to remain.
 */
#include <gtest/gtest.h>

#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"

using namespace engine;

namespace {

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("ParticleTest"));
    }
    void TearDown() override { SceneRuntime::Reset(); }

    // Made inactive so that the settings are in place before playOnAwake acts.
    ParticleSystem* Make(bool loop, float rate, float lifetime) {
        GameObject* go = GameObject::Create("Effect");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.loop = loop;
        ps->main.duration = 1;
        ps->main.startLifetime = lifetime;
        ps->emission.rateOverTime = rate;
        // The same seed for each system, which lets two of them be compared particle by particle.
        ps->randomSeed = 7;
        return ps;
    }
};

TEST_F(Particles, BurstSystemStopsAfterItsDurationAndLastParticle) {
    ParticleSystem* ps = Make(false, 0, 0.5f);
    // Five particles at time 0; with a rate of 0 nothing else is emitted.
    ps->emission.bursts.push_back({0, 5});
    ps->gameObject()->SetActive(true); // playOnAwake
    EXPECT_TRUE(ps->isPlaying());
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->particleCount(), 5);
    ps->Simulate(0.5f); // 0.6 s old: gone
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isStopped()); // still inside its 1 s duration
    EXPECT_TRUE(ps->isEmitting());
    // The clock is now at 1.1 s, past the duration of 1, and no particle is left; a system without
    // looping counts as stopped once both hold.
    ps->Simulate(0.5f);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FALSE(ps->isEmitting());
    ps->Play(); // plays again from the start
    ps->Simulate(0.01f);
    EXPECT_EQ(ps->particleCount(), 5);
}

TEST_F(Particles, RateEmitsOwedParticlesAcrossFrames) {
    ParticleSystem* ps = Make(true, 10, 5);
    ps->gameObject()->SetActive(true);
    // Each step owes 10 * 0.25 = 2.5 particles. The half must be carried over, or four steps would
    // give 8 instead of 10. The loop then wraps at its duration of 1 s, so time reads 0.
    for (int i = 0; i < 4; ++i) ps->Simulate(0.25f);
    EXPECT_EQ(ps->particleCount(), 10);
    EXPECT_FLOAT_EQ(ps->time(), 0);
    ps->emission.enabled = false; // the level's ambient particles switch off like this
    EXPECT_FALSE(ps->isEmitting());
    // The ten particles live for 5 s, so the count stays the same: none die and none are added.
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 10);
    ps->Emit(3); // direct emission works regardless
    EXPECT_EQ(ps->particleCount(), 13);
    ps->main.maxParticles = 14;
    // Room for one more: 13 particles are alive and the limit is 14, so four of the five are
    // dropped.
    ps->Emit(5);
    EXPECT_EQ(ps->particleCount(), 14);
}

TEST_F(Particles, PauseStopAndDeactivation) {
    ParticleSystem* ps = Make(true, 10, 5);
    ps->gameObject()->SetActive(true);
    ps->Simulate(0.5f);
    ps->Pause();
    // A paused system ignores this second; otherwise ten more particles would join the five.
    ps->Simulate(1);
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_TRUE(ps->isPaused());
    ps->Play(); // resumes
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 10);
    ps->Stop(); // stops emitting, particles live on
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 10);
    // Stopping ends emission, but the system is not stopped while particles remain alive.
    EXPECT_FALSE(ps->isStopped());
    ps->Play();
    ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(ps->isStopped());
    ps->Play();
    ps->Simulate(0.5f);
    // Deactivation clears the particles at once, without waiting for them to age.
    ps->gameObject()->SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    ParticleSystem::UpdateAll(1, 1); // inactive systems stand still
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(Particles, SameSeedSameParticlesAndAlphaOverride) {
    // Both objects stay inactive throughout; Emit and Simulate still work when called directly.
    ParticleSystem* a = Make(false, 0, 2);
    ParticleSystem* b = Make(false, 0, 2);
    for (ParticleSystem* ps : {a, b}) {
        ps->main.startColor = Color(1, 0.5f, 0, 1);
        ps->shape.shapeType = ParticleSystemShapeType::Sphere;
        ps->Emit(4);
        ps->Simulate(0.1f);
    }
    Particle pa[8], pb[8];
    ASSERT_EQ(a->GetParticles(pa, 8), 4);
    ASSERT_EQ(b->GetParticles(pb, 8), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pa[i].position, pb[i].position);
        EXPECT_NEAR(pa[i].velocity.magnitude(), 5, 1e-4f); // startSpeed
        // This edits a copy. The system sees the new alpha only after SetParticles below, and
        // green keeps its 0.5.
        pa[i].startColor.a = 0.25f;
    }
    a->SetParticles(pa, 4);
    EXPECT_FLOAT_EQ(a->particles()[3].startColor.a, 0.25f);
    EXPECT_FLOAT_EQ(a->particles()[3].startColor.g, 0.5f);
}

TEST_F(Particles, PlayAndStopReachChildren) {
    ParticleSystem* parent = Make(true, 10, 5);
    ParticleSystem* child = Make(true, 10, 5);
    child->transform()->SetParent(parent->transform(), false);
    // With playOnAwake off, activation starts neither system, so a playing child can only come
    // from the parent's Play.
    parent->main.playOnAwake = child->main.playOnAwake = false;
    parent->gameObject()->SetActive(true);
    child->gameObject()->SetActive(true);
    EXPECT_FALSE(child->isPlaying());
    parent->Play();
    EXPECT_TRUE(child->isPlaying());
    // Passing false leaves the children out, so the child goes on playing.
    parent->Stop(false);
    EXPECT_FALSE(parent->isPlaying());
    EXPECT_TRUE(child->isPlaying());
}

TEST_F(Particles, TrailKeepsRecentPositions) {
    GameObject* go = GameObject::Create("Pendulum");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->time = 0.35f;
    trail->minVertexDistance = 0.05f;
    // Eleven updates at x 0 to 1.0. Each move of 0.1 exceeds the minimum distance of 0.05 and adds
    // a point. Index 0 is the oldest point kept, at x 0.7, and index 3 the newest, at 1.0.
    for (int i = 0; i <= 10; ++i) {
        go->transform()->localPosition = {i * 0.1f, 0, 0};
        TrailRenderer::UpdateAll(0.1f);
    }
    // Points aged 0, 0.1, 0.2 and 0.3 s remain.
    ASSERT_EQ(trail->positionCount(), 4);
    EXPECT_NEAR(trail->GetPosition(3).x, 1.0f, 1e-5f);
    EXPECT_NEAR(trail->GetPosition(0).x, 0.7f, 1e-5f);
    trail->SetEnabled(false);
    // A full second would outlast the 0.35 s of trail time, but a disabled trail does not age its
    // points.
    TrailRenderer::UpdateAll(1);
    EXPECT_EQ(trail->positionCount(), 4);
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
}

} // namespace
