/*
 * Instantiates every prefab in the table in a new scene, lets three frames pass and expects no
 * warning from loading or binding. It then finds the component whose type name the table gives and
 * inspects it: the animator must know the listed parameters, and the references to colliders,
 * materials, renderers and lasers must resolve. One parameterized test does this work, and each
 * row of the table becomes its own case.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/LevelDecore_Animated.h"

namespace {

struct PrefabCase {
    // Resource name below prefabs/. It doubles as the gtest case name, so it must be unique in the
    // table and contain only letters, digits and underscores.
    const char* prefab;
    // Compared with TypeName() of the components. It differs from the prefab name where a prefab
    // is a variant of a kind, as with LevelObject_Collectable_Crown and LevelDecore_LaserGate.
    const char* kind;
    std::vector<std::string> parameters; // what the code sets on the object's animator
};

// An empty parameter list skips the animator check altogether, so such a row also passes for an
// object that has no animator.
const PrefabCase kPrefabs[] = {
    {"LevelObject_Animator", "LevelObject_Animator", {}},
    {"LevelObject_Breakable", "LevelObject_Breakable", {"Break"}},
    {"LevelObject_Cannon", "LevelObject_Cannon", {"Shoot"}},
    {"LevelObject_Collectable", "LevelObject_Collectable", {"InPlace", "Collected"}},
    {"LevelObject_Collectable_Crown", "LevelObject_Collectable", {"InPlace", "Collected"}},
    {"LevelObject_ColorSwitcher", "LevelObject_ColorSwitcher", {}},
    {"LevelObject_Disappearing", "LevelObject_Disappearing", {"Hide"}},
    {"LevelObject_EndPortal", "LevelObject_EndPortal", {"Active"}},
    {"LevelObject_Hammer", "LevelObject_Hammer", {"Hammer"}},
    {"LevelObject_KillObject", "LevelObject_KillObject", {"Active"}},
    {"LevelObject_Pendulum", "LevelObject_Pendulum", {"Swing"}},
    {"LevelObject_Rotator", "LevelObject_Rotator", {}},
    {"LevelDecore_LaserGate", "LevelDecore_Animated", {"Type", "Active"}},
};

class PrefabTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<PrefabCase> {};

// Every shipped prefab builds without a single warning: each field, reference, material,
// controller and clip binding resolves, and every kill part is a tagged obstacle collider.
TEST_P(PrefabTest, BuildsCleanlyWithResolvedParts) {
    const PrefabCase& c = GetParam();
    auto prefab = engine::Resources::Load<engine::Prefab>(std::string("prefabs/") + c.prefab);
    ASSERT_TRUE(prefab);
    levelScene = engine::SceneManager::CreateScene("Level_T");
    engine::SceneManager::SetActiveScene(levelScene);
    engine::GameObject* go = engine::Object::Instantiate(prefab);
    ASSERT_NE(go, nullptr);
    Frames(3); // animators bind their clips on the first frames
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    engine::Component* kind = nullptr;
    for (const auto& comp : go->components())
        if (std::string(comp->TypeName()) == c.kind) kind = comp.get();
    ASSERT_NE(kind, nullptr) << c.kind;

    auto* animator = go->GetComponent<engine::Animator>();
    for (const std::string& p : c.parameters) {
        ASSERT_NE(animator, nullptr);
        EXPECT_TRUE(animator->HasParameter(p)) << p;
    }
    // A failed cast yields null and skips its block, so the kind gets just the checks that fit its
    // real type.
    if (auto* object = dynamic_cast<LevelObject*>(kind)) {
        EXPECT_EQ(object->objectTransform.get(), go->transform());
        // An object without kill parts passes, since the loop then has nothing to visit.
        for (const LevelObject::KillObject& k : object->killObjects) {
            ASSERT_TRUE(k.meshRenderer && k.killCollider && k.defaultMaterial);
            EXPECT_EQ(k.killCollider->gameObject()->tag, "Obstacle");
            EXPECT_EQ(k.killCollider->gameObject()->layer, runrig::kObstacleLayer);
        }
    }
    if (auto* decor = dynamic_cast<LevelDecore_Animated*>(kind)) {
        // The exact sizes are asserted first because the loops below would pass silently on empty
        // lists.
        ASSERT_EQ(decor->laserRays.size(), 3u);
        ASSERT_EQ(decor->animatedKillObjects.size(), 3u);
        for (const auto& r : decor->laserRays) EXPECT_TRUE(r.laser && r.laserAnimator);
        for (const auto& k : decor->animatedKillObjects) {
            ASSERT_TRUE(k.killCollider && k.defaultMaterial && k.indicateMaterial);
            EXPECT_EQ(k.killCollider->gameObject()->tag, "Obstacle");
        }
        EXPECT_TRUE(decor->fadeCollider);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, PrefabTest, ::testing::ValuesIn(kPrefabs),
                         [](const auto& p) { return std::string(p.param.prefab); });

} // namespace
