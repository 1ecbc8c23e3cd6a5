/*
 * Loads a scene from JSON text and checks that its colliders and rigidbody reach the physics world
 * with the values given there, first by reading the components back, then by casting a ray at the
 * wall.
 */
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

TEST(PhysicsSceneFile, CollidersAndBodiesComeFromSceneFiles) {
    SceneRuntime::Reset();
    Physics::ResetSettings();
    Scene scene = SceneManager::CreateScene("PhysicsFile");
    ASSERT_TRUE(SceneLoader::LoadText(R"({"objects": [
        {"name": "Wall", "layer": 8, "transform": {"position": [0, 0, 5]},
         "components": [{"type": "BoxCollider", "size": [2, 1, 1], "center": [0, 0.5, 0], "isTrigger": true}]},
        {"name": "Off", "components": [{"type": "SphereCollider", "radius": 3, "enabled": false}]},
        {"name": "Player", "components": [{"type": "Rigidbody", "isKinematic": true},
                                          {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "direction": 2}]}]})",
                                      "PhysicsFile", scene));
    // The text holds three colliders, but the sphere on Off is disabled and so is not counted.
    EXPECT_EQ(Physics::registeredColliderCount(), 2u);
    auto* box = GameObject::Find("Wall")->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(box->size, Vector3(2, 1, 1));
    auto* capsule = GameObject::Find("Player")->GetComponent<CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->direction, 2);
    EXPECT_NE(capsule->attachedRigidbody(), nullptr);
    EXPECT_TRUE(capsule->attachedRigidbody()->isKinematic);

    RaycastHit hit;
    // The mask has bit 8 set to match the wall's layer, and Collide lets the ray hit a trigger.
    // The box is centred at z 5 with depth 1, so its front face is at 4.5.
    ASSERT_TRUE(Physics::Raycast({0, 0.5f, 0}, {0, 0, 1}, hit, 100, 1 << 8, QueryTriggerInteraction::Collide));
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    EXPECT_EQ(hit.transform()->gameObject()->name, "Wall");
    SceneRuntime::Reset();
}

} // namespace
