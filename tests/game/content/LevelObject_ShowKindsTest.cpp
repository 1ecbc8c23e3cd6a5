/*
 * Exercises the kinds whose behaviour shows in an animator, a collider or a material: portal,
 * spikes, spinner and breakable wall. Some tests instantiate a shipped prefab and call landing,
 * trigger and restart by hand. Others build a level and let the player run into the object at tile
 * 10. Most of them end with a restart and check that the object is back in its starting state.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/LevelObject_Animator.h"
#include "game/content/LevelObject_Breakable.h"
#include "game/content/LevelObject_EndPortal.h"
#include "game/content/LevelObject_KillObject.h"

namespace {

class ShowKindsTest : public kindsrig::KindsRigTest {
protected:
    // Gives a prefab instance without building a level round it, so the tests that use it must
    // call ObjectInPlace() and Restart() themselves.
    template <typename T> T* Make(const char* prefab) {
        auto p = engine::Resources::Load<engine::Prefab>(std::string("prefabs/") + prefab);
        return engine::Object::Instantiate(p)->GetComponent<T>();
    }
};

// The portal and the spikes show themselves when they land and hide again on restart.
TEST_F(ShowKindsTest, ActiveFollowsLandingAndRestart) {
    auto* portal = Make<LevelObject_EndPortal>("LevelObject_EndPortal");
    auto* spikes = Make<LevelObject_KillObject>("LevelObject_KillObject");
    // The two kinds keep their animator under different member names, so each row pairs the object
    // with the right one.
    const struct {
        LevelObject* object;
        engine::Animator* animator;
    } rows[] = {{portal, portal->portalAnimator}, {spikes, spikes->animator}};
    for (const auto& r : rows) {
        r.object->ObjectInPlace();
        EXPECT_TRUE(r.object->inPlace);
        // The frames let the animator act on the parameter before its current state is read.
        Frames(2);
        EXPECT_TRUE(r.animator->GetBool("Active"));
        EXPECT_TRUE(r.animator->GetCurrentAnimatorStateInfo(0).IsName("Active"));
        r.object->Restart();
        EXPECT_FALSE(r.object->inPlace);
        Frames(1);
        EXPECT_FALSE(r.animator->GetBool("Active"));
        EXPECT_TRUE(r.animator->GetCurrentAnimatorStateInfo(0).IsName("Inactive"));
    }
    EXPECT_FALSE(portal->cullable) << "the portal stays while the player runs through it";
}

// The end portal's trigger is what ends the level: the player reacts to its tag.
TEST_F(ShowKindsTest, PortalCarriesTheEndTrigger) {
    BuildLevel({{"LevelObject_EndPortal", 10, 0}}, 160);
    Play();
    // The wait ends once the portal is entered, with 600 frames as the limit. The position checked
    // below is therefore the place of entry, between tiles 9.5 and 10.5.
    FramesUntil([&] { return player->enteredPortal; }, 600);
    EXPECT_TRUE(player->enteredPortal);
    EXPECT_NEAR(PlayerTile(), 10, 0.5f);
}

// Running into risen spikes kills; the spikes show the runtime's kill material until restart.
TEST_F(ShowKindsTest, RisenSpikesKillAndShowIt) {
    auto kill = std::make_shared<engine::Material>();
    // Set before the level is built, so the material is already in place when the spikes are
    // created.
    lm->killMaterial = kill;
    BuildLevel({{"LevelObject_KillObject", 10, 0}}, 160);
    auto* spikes = Kind<LevelObject_KillObject>(0);
    Play();
    FramesUntil([&] { return gp->currentState != GameplayState::playing; }, 600);
    // The wait above can also end at its frame limit, so the state is checked again here.
    EXPECT_NE(gp->currentState, GameplayState::playing);
    EXPECT_NEAR(PlayerTile(), 10, 0.6f);
    EXPECT_TRUE(spikes->indicatingHit);
    // Compares pointers: the renderer must use this very material, and an equal copy would not do.
    EXPECT_EQ(spikes->killObjects[0].meshRenderer->sharedMaterial(), kill);
    gp->SetState(GameplayState::restart);
    EXPECT_EQ(spikes->killObjects[0].meshRenderer->sharedMaterial(), spikes->killObjects[0].defaultMaterial);
}

TEST_F(ShowKindsTest, RestartStopsTheAnimation) {
    auto* spinner = Make<LevelObject_Animator>("LevelObject_Animator");
    Frames(30);
    // Normalized time counts one pass of the state as 1, so at least a fifth of the clip must have
    // played. After the restart, the limit of 0.05 leaves room for the progress of a single frame.
    EXPECT_GT(spinner->animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2f);
    spinner->Restart();
    Frames(1);
    EXPECT_LT(spinner->animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.05f);
}

// Only an obstacle (a cannon shot) breaks the wall; a restart puts it back up.
TEST_F(ShowKindsTest, BreakableBreaksOnObstaclesOnly) {
    auto* wall = Make<LevelObject_Breakable>("LevelObject_Breakable");
    Frames(1);
    wall->OnTriggerEnter(body); // the player
    Frames(1);
    EXPECT_TRUE(wall->breakCollider->enabled());
    EXPECT_TRUE(wall->breakAnimator->GetCurrentAnimatorStateInfo(0).IsName("Waiting"));

    engine::GameObject* shotObject = engine::GameObject::Create("Shot", startup);
    // The tag is what marks this as a shot. No cannon is involved, and the collider is a plain
    // sphere.
    shotObject->tag = "Obstacle";
    wall->OnTriggerEnter(shotObject->AddComponent<engine::SphereCollider>());
    // Thirty frames give the breaking animation time to reach its final state, in which the Wall
    // child is switched off.
    Frames(30);
    EXPECT_FALSE(wall->breakCollider->enabled());
    EXPECT_TRUE(wall->breakAnimator->GetCurrentAnimatorStateInfo(0).IsName("Broken"));
    EXPECT_FALSE(wall->transform()->Find("Wall")->gameObject()->activeSelf());

    wall->Restart();
    Frames(1);
    EXPECT_TRUE(wall->breakCollider->enabled());
    EXPECT_TRUE(wall->breakAnimator->GetCurrentAnimatorStateInfo(0).IsName("Waiting"));
}

} // namespace
