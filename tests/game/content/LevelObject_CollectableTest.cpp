/*
 * Checks that pickups are collected once, by the player's collider alone, and counted only during
 * play. The fixture places a diamond on tile 8 and a crown on tile 10; tests either run the player
 * through them or call OnTriggerEnter directly to choose the collider and the state. A pickup's
 * collected flag blocks repeats, while the totals live in gp, and a restart resets both.
 */
#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "game/content/LevelObject_Collectable.h"

namespace {

class CollectableTest : public kindsrig::KindsRigTest {
protected:
    LevelObject_Collectable* diamond = nullptr;
    LevelObject_Collectable* crown = nullptr;
    void SetUp() override {
        KindsRigTest::SetUp();
        BuildLevel({{"LevelObject_Collectable", 8, 0}, {"LevelObject_Collectable_Crown", 10, 0}}, 160);
        diamond = Kind<LevelObject_Collectable>(0);
        crown = Kind<LevelObject_Collectable>(1);
    }
};

// Running through both pickups counts each once; a second entry changes nothing.
TEST_F(CollectableTest, EachPickupCountsOnceWithOneSound) {
    ASSERT_EQ(crown->type, LevelObject_Collectable::Type::crown);
    ASSERT_EQ(diamond->type, LevelObject_Collectable::Type::diamond);
    int items = 0;
    gp->CollectedItem.Subscribe([&](CollectType) { ++items; });
    Play();
    // Tile 11 lies behind both pickups, so each has been entered once by the time the loop ends.
    FramesUntil([&] { return PlayerTile() > 11; });
    EXPECT_TRUE(diamond->collected);
    EXPECT_TRUE(crown->collected);
    EXPECT_EQ(gp->diamondsCollected, 1);
    EXPECT_EQ(gp->crownsCollected, 1);

    // Entering again by hand tests the collected flag itself, since the player is already past and
    // would not come back.
    diamond->OnTriggerEnter(body);
    crown->OnTriggerEnter(body);
    Frames(2);
    EXPECT_EQ(gp->diamondsCollected, 1);
    EXPECT_EQ(gp->crownsCollected, 1);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(FramesOf("soundQueued", "sfx_collectable_diamond").size(), 1u);
    EXPECT_EQ(FramesOf("soundQueued", "sfx_collectable_crown").size(), 1u);
    EXPECT_TRUE(diamond->collectableAnimator->GetCurrentAnimatorStateInfo(0).IsName("Collected"));
}

// Outside play the pickup still plays its sound and animation but is not counted; only the
// player's collider collects.
TEST_F(CollectableTest, OnlyThePlayerCollectsAndOnlyPlayCounts) {
    engine::GameObject* other = engine::GameObject::Create("Shot", levelScene);
    other->tag = "Obstacle";
    auto* shot = other->AddComponent<engine::BoxCollider>();
    // The call is made directly with a foreign collider, so the refusal comes from the pickup and
    // not from the physics layers.
    diamond->OnTriggerEnter(shot);
    EXPECT_FALSE(diamond->collected);

    diamond->OnTriggerEnter(body); // waiting
    EXPECT_TRUE(diamond->collected);
    // The flag and the count are separate: in the waiting state the pickup is used up but adds
    // nothing to the total.
    EXPECT_EQ(gp->diamondsCollected, 0);
    EXPECT_EQ(FramesOf("soundQueued", "sfx_collectable_diamond").size(), 1u);
}

TEST_F(CollectableTest, RestartMakesItCollectableAgain) {
    auto* ps = placed[0]->AddComponent<engine::ParticleSystem>();
    // The particle system is attached by hand so that its emission can be watched: off once
    // collected, on again after a restart.
    diamond->particles.push_back(ps);
    Play();
    FramesUntil([&] { return diamond->collected; });
    EXPECT_FALSE(ps->emission.enabled);
    EXPECT_TRUE(diamond->collectableAnimator->GetBool("InPlace"));

    gp->SetState(GameplayState::restart);
    EXPECT_FALSE(diamond->collected);
    EXPECT_FALSE(diamond->inPlace);
    EXPECT_TRUE(ps->emission.enabled);
    EXPECT_EQ(gp->diamondsCollected, 0);
    Play();
    FramesUntil([&] { return PlayerTile() > 9; });
    // The total went back to 0, so a 1 here comes from the second run.
    EXPECT_EQ(gp->diamondsCollected, 1);
}

} // namespace
