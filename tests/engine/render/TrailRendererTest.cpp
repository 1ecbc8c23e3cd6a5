/*
 * Checks that a trail records its object's positions over time, drops those older than its time,
 * stands still while disabled and empties on Clear.
 */
#include <gtest/gtest.h>

#include "engine/render/TrailRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"

using namespace engine;

namespace {

class Trails : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("TrailTest"));
    }
    void TearDown() override { SceneRuntime::Reset(); }
};

TEST_F(Trails, KeepRecentPositions) {
    GameObject* go = GameObject::Create("Pendulum");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->time = 0.35f;
    trail->minVertexDistance = 0.05f;
    // Each step moves 0.1, more than minVertexDistance, so each update adds a point. The point at
    // x 0.6 is 0.4 s old at the end, past 0.35, leaving 0.7 to 1.0 with the oldest at index 0.
    for (int i = 0; i <= 10; ++i) {
        go->transform()->localPosition = {i * 0.1f, 0, 0};
        TrailRenderer::UpdateAll(0.1f);
    }
    // Points aged 0, 0.1, 0.2 and 0.3 s remain.
    ASSERT_EQ(trail->positionCount(), 4);
    EXPECT_NEAR(trail->GetPosition(3).x, 1.0f, 1e-5f);
    EXPECT_NEAR(trail->GetPosition(0).x, 0.7f, 1e-5f);
    trail->SetEnabled(false);
    TrailRenderer::UpdateAll(1);
    EXPECT_EQ(trail->positionCount(), 4);
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
}

} // namespace
