/*
 * Checks how a pivot transform's position is written as a vector property into registered
 * materials. Materials and pivot are handed over first, and Apply then does the writing, so a
 * change shows only after the next Apply. The scene is global and is reset around the test.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "platform/desktop/DesktopCurvedWorld.h"

namespace {

class CurvedWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Curved"));
    }
    void TearDown() override { engine::SceneRuntime::Reset(); }
};

TEST_F(CurvedWorldTest, ThePivotReachesEveryLiveMaterial) {
    DesktopCurvedWorld world;
    auto kept = std::make_shared<engine::Material>("Vorlen/WorldShader");
    auto dropped = std::make_shared<engine::Material>("Vorlen/WorldShader");
    world.AddMaterial(kept);
    world.AddMaterial(dropped);
    // A null material and one whose last reference here is dropped must not disturb Apply for the
    // kept one.
    world.AddMaterial(nullptr);
    dropped.reset();
    world.Apply(); // no pivot yet: nothing to write
    EXPECT_FALSE(kept->HasProperty("_CurvedWorldPivot"));

    auto* cam = engine::GameObject::Create("Camera");
    cam->transform()->localPosition = {1, 2, 30};
    world.SetPivot(cam->transform());
    EXPECT_EQ(world.GetPivot(), cam->transform());
    world.Apply();
    const engine::Vector4 p = kept->GetVector("_CurvedWorldPivot");
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.z, 30);

    // A destroyed pivot reads as none and leaves the last values.
    engine::Object::DestroyImmediate(cam);
    // The test never clears the pivot itself; destroying its object is enough.
    EXPECT_EQ(world.GetPivot(), nullptr);
    world.Apply();
    EXPECT_FLOAT_EQ(kept->GetVector("_CurvedWorldPivot").z, 30);
}

} // namespace
