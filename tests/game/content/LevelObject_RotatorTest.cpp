/*
 * Checks that a rotator turns the level once per run and reacts only to the player. The first test
 * plays a built level until the trigger is hit, then enters it again by two routes. The second
 * calls HitTrigger() directly with wrong and right colliders and reads the effect from the rotated
 * flag and the rotation timer.
 */
#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "game/content/LevelObject_Rotator.h"
#include "game/content/LevelObject_Rotator_Collider.h"

namespace {

class RotatorTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<const char*> {};

// Running through the turn trigger turns the world a quarter turn once, even when the
// trigger is entered again.
TEST_P(RotatorTest, TurnsTheLevelOnce) {
    const std::string direction = GetParam();
    BuildLevel({{"LevelObject_Rotator", 8, 0, {{"direction", direction}}}}, 160);
    auto* rotator = Kind<LevelObject_Rotator>(0);
    auto* relay = placed[0]->transform()->Find("TurnTrigger")->gameObject()->GetComponent<LevelObject_Rotator_Collider>();
    ASSERT_NE(relay, nullptr);
    Play();
    FramesUntil([&] { return rotator->rotated; });
    ASSERT_TRUE(rotator->rotated);
    // One repeat goes through the relay and one straight to the rotator. If either were accepted,
    // the angle would move past a quarter turn or the sound would be queued twice.
    relay->OnTriggerEnter(body);
    rotator->HitTrigger(body);
    Frames(60);
    // Euler angles are read back in the range 0 to 360, so a turn of -90 appears as 270.
    const float z = direction == "right" ? 90.0f : 270.0f;
    EXPECT_NEAR(lm->rotateTarget.eulerAngles().z, z, 1e-3f);
    EXPECT_NEAR(gameplay->rotation().eulerAngles().z, z, 1e-2f);
    EXPECT_EQ(FramesOf("soundQueued", "sfx_rotate").size(), 1u);

    gp->SetState(GameplayState::restart);
    EXPECT_FALSE(rotator->rotated);
}

INSTANTIATE_TEST_SUITE_P(Directions, RotatorTest, ::testing::Values("left", "right"));

class RotatorTriggerTest : public kindsrig::KindsRigTest {};

TEST_F(RotatorTriggerTest, IgnoresAnythingButThePlayer) {
    engine::GameObject* go = engine::GameObject::Create("Shot", startup);
    go->tag = "Obstacle";
    auto* col = go->AddComponent<engine::BoxCollider>();
    auto* rotator = engine::GameObject::Create("Rotator", startup)->AddComponent<LevelObject_Rotator>();
    rotator->HitTrigger(col);
    rotator->HitTrigger(nullptr);
    EXPECT_FALSE(rotator->rotated);
    // The timer reads 1 while no turn has been started. An accepted hit sets it to 0 within the
    // call itself, so no frame is needed before the check below.
    EXPECT_EQ(lm->rotationTimer, 1.0f);
    rotator->HitTrigger(body);
    EXPECT_TRUE(rotator->rotated);
    EXPECT_EQ(lm->rotationTimer, 0.0f);
}

} // namespace
