/*
 * Takes the PoolManager object out of the shipped start-up scene file, instantiates it as a prefab
 * and checks how its pooled effects behave. The fixture runs Initialize and then Startup before
 * each test, so the pools are already filled when a test begins. Tests take a copy out with
 * ActivateFromPool, step scene and particles, and wait for the copy to turn inactive, which is how
 * its return home is recognised. Two tests step by hand at 1/60 s, while the last one runs the
 * application loop and pauses it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Prefab.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/content/PoolManager.h"
#include "game/content/PoolObject_ShakeTrigger.h"

using engine::GameObject;
using Type = PoolManager::ItemType;

namespace {

// The pools exactly as the start-up scene authors them, built from the shipped templates.
class ShippedPools : public ::testing::Test {
protected:
    PoolManager* pm = nullptr;
    // Messages of warning level or above, gathered from before the scene file is read until
    // TearDown, so problems during pool construction are caught too.
    std::vector<std::string> warnings;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup_T"));
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view m) {
            if (level >= engine::LogLevel::warning) warnings.emplace_back(m);
        });
        std::string text;
        ASSERT_TRUE(engine::Resources::ReadFile(engine::Resources::ResolveFile("scenes/Startup.json"), text));
        const nlohmann::json scene = nlohmann::json::parse(text);
        nlohmann::json managers;
        // Only the direct children of the Managers object are searched for the PoolManager. If
        // either name is not found, desc stays null and the assertion below stops the set-up.
        for (const auto& o : scene["objects"])
            if (o.value("name", "") == "Managers") managers = o;
        nlohmann::json desc;
        for (const auto& child : managers["children"])
            if (child.value("name", "") == "PoolManager") desc = child;
        ASSERT_FALSE(desc.is_null());
        auto prefab = engine::Prefab::FromJson(desc, "Startup.json PoolManager");
        GameObject* go = engine::Object::Instantiate(prefab);
        ASSERT_NE(go, nullptr);
        pm = go->GetComponent<PoolManager>();
        ASSERT_NE(pm, nullptr);
        // Initialize has to come before Startup; the tests rely on both having run, since they
        // look at filled pools straight away.
        pm->Initialize();
        pm->Startup();
    }
    void TearDown() override {
        PoolManager::Instance = nullptr;
        engine::Log::SetSink(nullptr);
        engine::SceneRuntime::Reset();
    }
    // Steps scene updates first and particles second, as the application loop does, until the copy
    // is inactive. A copy that stays active ends the loop at the limit, so callers check
    // activeSelf as well as the returned count.
    int FramesUntilHome(PoolObject* copy, int limit = 240) {
        int frames = 0;
        while (copy->gameObject()->activeSelf() && frames < limit) {
            engine::SceneRuntime::Update();
            engine::ParticleSystem::UpdateAll(1.0f / 60.0f, 1.0f / 60.0f);
            ++frames;
        }
        return frames;
    }
};

TEST_F(ShippedPools, BuildWithoutWarnings) {
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(pm->pools.size(), 1u);
    ASSERT_EQ(pm->pools[0].prefabs.size(), 2u);
    for (const auto& e : pm->pools[0].prefabs) {
        // Before anything is taken out, each entry must hold exactly its preloadAmount of copies,
        // all of them inactive.
        EXPECT_EQ(static_cast<int>(e.inPool.size()), e.preloadAmount) << e.name;
        for (const auto& c : e.inPool) EXPECT_FALSE(c->gameObject()->activeSelf()) << e.name;
    }
}

TEST_F(ShippedPools, TheShakeTriggerIsSizedTaggedAndGoesHomeAfterItsDust) {
    GameObject* hammer = GameObject::Create("Hammer");
    PoolObject* fx = pm->ActivateFromPool(Type::Effect, "Effect_Shake", nullptr, {0, 1, 12});
    ASSERT_NE(fx, nullptr);
    auto* shake = dynamic_cast<PoolObject_ShakeTrigger*>(fx);
    ASSERT_NE(shake, nullptr);
    EXPECT_TRUE(fx->gameObject()->CompareTag("ShakeTrigger"));
    auto* collider = fx->GetComponent<engine::SphereCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_TRUE(collider->isTrigger);
    // The collider's size has to follow the radius authored on the trigger component, so the test
    // compares the two instead of naming a number.
    EXPECT_FLOAT_EQ(collider->radius, shake->radius);
    ASSERT_NE(fx->objectParticleSystem.get(), nullptr);
    const int frames = FramesUntilHome(fx);
    EXPECT_FALSE(fx->gameObject()->activeSelf());
    EXPECT_LE(frames, 60); // a strike a second never needs more than the preloaded copies
    (void)hammer;
}

TEST_F(ShippedPools, TheLandingPuffShowsOneParticleThenGoesHome) {
    GameObject* tile = GameObject::Create("Tile");
    PoolObject* fx = pm->ActivateFromPool(Type::Effect, "Particle_InPlace", tile->transform(), {});
    ASSERT_NE(fx, nullptr);
    engine::ParticleSystem* ps = fx->objectParticleSystem.get();
    ASSERT_NE(ps, nullptr);
    // One particle is emitted by hand and stepped once, to show that the copy stays out while its
    // particle is alive.
    ps->Emit(1);
    engine::SceneRuntime::Update();
    engine::ParticleSystem::UpdateAll(1.0f / 60.0f, 1.0f / 60.0f);
    EXPECT_EQ(ps->particleCount(), 1);
    EXPECT_TRUE(fx->gameObject()->activeSelf());
    const int frames = FramesUntilHome(fx);
    EXPECT_FALSE(fx->gameObject()->activeSelf());
    EXPECT_EQ(fx->transform()->parent(), pm->pools[0].root.get());
    // At 60 steps a second 0.6 s is 36 steps. One step was taken before counting began and the
    // return may be noticed a frame late, hence the tolerance of 2.
    EXPECT_NEAR(frames, 36, 2); // 0.6 s of lifetime
}

// The app loop steps particles after the frame's updates: a puff lives its 0.6 s of game
// time and is home the frame after.
TEST_F(ShippedPools, TheAppLoopStepsParticlesOnGameTime) {
    // Time is shared static state, so it is reset both before and after this test.
    engine::Time::Reset();
    engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>(0.1));
    engine::InstallEngineHooks();
    PoolObject* fx = pm->ActivateFromPool(Type::Effect, "Particle_InPlace", nullptr, {});
    ASSERT_NE(fx, nullptr);
    fx->objectParticleSystem->Emit(1);
    engine::ParticleSystem* ps = fx->objectParticleSystem.get();
    int frames = 0;
    float heldAt = 0;
    while (fx->gameObject()->activeSelf() && frames < 50) {
        engine::Application::RunFrame();
        ++frames;
        // After three frames 0.6 - 3 × 0.1 = 0.3 s are left. Frames 4 to 10 run at time scale 0,
        // so the value read at frame 10 must equal the one held here.
        if (frames == 3) {
            engine::Time::timeScale = 0; // a pause holds the puff
            heldAt = ps->particles().at(0).remainingLifetime;
        }
        if (frames == 10) {
            EXPECT_FLOAT_EQ(ps->particles().at(0).remainingLifetime, heldAt);
            engine::Time::timeScale = 1;
        }
    }
    engine::RemoveEngineHooks();
    engine::Application::Shutdown();
    engine::Time::Reset();
    EXPECT_FALSE(fx->gameObject()->activeSelf());
    EXPECT_NEAR(heldAt, 0.3f, 1e-5f);
    // 6 frames of 0.1 s ageing (a seventh when the sum falls short of 0.6 by a rounding),
    // 7 paused, one to notice.
    EXPECT_GE(frames, 14);
    EXPECT_LE(frames, 15);
}

} // namespace
