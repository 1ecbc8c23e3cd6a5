/*
 * Checks that the installed engine hooks run physics once after each FixedUpdate, and that
 * removing them stops it. A backend with a constant frame time drives Application, a body moves at
 * a known speed, and a probe on the same object notes where it stands before each step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/app/AppBackend.h"
#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

// A constant 0.1 s per frame keeps the step count independent of the real clock.
class TenthSecondFrames final : public AppBackend {
public:
    bool headless() const override { return true; }
    void PumpEvents() override {}
    double NextFrameSeconds() override { return 0.1; }
};

// Notes the body's z at each FixedUpdate, which runs before that step's physics.
class ZProbe : public Behaviour {
public:
    std::vector<float> seen;
    void FixedUpdate() override { seen.push_back(transform()->position().z); }
};

class EngineHooksTest : public testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        Time::Reset();
        Physics::ResetSettings();
        Application::Initialize(std::make_unique<TenthSecondFrames>());
        GameObject* go = GameObject::Create("body", SceneManager::CreateScene("Hooks"));
        auto* rb = go->AddComponent<Rigidbody>();
        // At one unit per second, z equals the simulated time in seconds.
        rb->velocity = {0, 0, 1};
        probe = go->AddComponent<ZProbe>();
    }
    void TearDown() override {
        // The test may have removed the hooks already, so a second removal must do no harm.
        RemoveEngineHooks();
        Application::Shutdown();
        SceneRuntime::Reset();
        Time::Reset();
    }
    float Z() const { return probe->transform()->position().z; }
    ZProbe* probe = nullptr;
};

} // namespace

TEST_F(EngineHooksTest, PhysicsStepsAfterEachFixedUpdate) {
    InstallEngineHooks();
    // Were the hooks added twice, the body would end near 0.2 instead of 0.1.
    InstallEngineHooks(); // a second call replaces, it does not add
    Application::RunFrame();
    // 0.1 s is five 0.02 s steps at 1 unit per second.
    ASSERT_EQ(probe->seen.size(), 5u);
    // Noted before each step, z runs from 0 to 0.08; the fifth step then brings it to 0.1.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(probe->seen[i], 0.02f * static_cast<float>(i), 1e-6f);
    EXPECT_NEAR(Z(), 0.1f, 1e-6f);

    RemoveEngineHooks();
    Application::RunFrame();
    EXPECT_NEAR(Z(), 0.1f, 1e-6f) << "no physics without the hooks";
}
