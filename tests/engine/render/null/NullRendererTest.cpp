/*
 * Checks the renderer that draws nothing but counts what a frame would have drawn. Each test fills
 * a fresh scene with cameras, shapes and canvases through the fixture's helpers, then Counted
 * renders one frame and returns the tallies. The scene and the shader detail limit are global
 * state, so they are reset around each scene.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderTable.h"
#include "engine/render/null/NullRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace engine;

class NullRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        // The limit is a static that outlives the scene, so a lowered value would carry over into
        // the next test.
        Shader::globalMaximumLOD = INT_MAX;
        SceneManager::SetActiveScene(SceneManager::CreateScene("NullTest"));
    }
    void TearDown() override {
        SceneRuntime::Reset();
        Shader::globalMaximumLOD = INT_MAX;
    }
    static Camera* AddCamera(CameraClearFlags clear, float depth) {
        auto* c = GameObject::Create("Camera")->AddComponent<Camera>();
        c->clearFlags = clear;
        c->depth = depth;
        return c;
    }
    // Gives each shape a material of its own; the shader name decides which tally it lands in and
    // whether the detail limit drops it.
    static MeshRenderer* Shape(const char* shader) {
        GameObject* go = GameObject::Create(shader);
        go->AddComponent<MeshFilter>()->primitive = "Box";
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(std::make_shared<Material>(shader));
        return r;
    }
    // A null worldCamera leaves the canvas to the screen; the images are children of its root.
    static void AddCanvas(int images, Camera* worldCamera = nullptr) {
        GameObject* root = GameObject::Create("UI");
        root->AddComponent<RectTransform>();
        root->AddComponent<Canvas>()->worldCamera = worldCamera;
        for (int i = 0; i < images; ++i) {
            GameObject* go = GameObject::Create("Image");
            go->transform()->SetParent(root->transform(), false);
            go->AddComponent<RectTransform>();
            go->AddComponent<Image>();
        }
    }
    // Uses a new renderer on each call, so the tallies start empty and the frame count must be
    // exactly 1. It also checks that asking for a picture fails with a reason.
    static NullRenderer::Counts Counted() {
        NullRenderer r;
        EXPECT_EQ(r.lastCounts(), NullRenderer::Counts{}) << "nothing before the first frame";
        r.RenderFrame(64, 64);
        EXPECT_EQ(r.frames(), 1u);
        std::string why;
        EXPECT_FALSE(r.WritePicture("/tmp/never.png", 64, 64, &why));
        EXPECT_EQ(why, "the null renderer draws no pictures");
        return r.lastCounts();
    }
};

} // namespace

TEST_F(NullRendererTest, CountsWhatEachCameraWouldDraw) {
    struct Case {
        const char* name;
        int lod;
        bool overlay; // a second camera that clears depth only, drawn after the first
        NullRenderer::Counts want;
    };
    // In the first row, one camera draws WorldShader and Unlit as 2, Transparent and Glare as 2,
    // then one canvas with 2 images. The medium limit drops Glare, leaving 1. A second camera
    // doubles the shapes to 4 and 4 but not the canvas or its images.
    const Case cases[] = {
        {"every detail", INT_MAX, false, {1, 2, 2, 1, 2}},
        {"the glare is high detail only", ShaderTable::kLodMedium, false, {1, 2, 1, 1, 2}},
        {"a second camera draws the world again", INT_MAX, true, {2, 4, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        // The framework calls SetUp once per test, not per row, so each row resets by hand;
        // otherwise the shapes of earlier rows would be counted again.
        SetUp();
        // Has to follow SetUp, which puts the limit back to INT_MAX.
        Shader::globalMaximumLOD = c.lod;
        AddCamera(CameraClearFlags::SolidColor, 0);
        if (c.overlay) AddCamera(CameraClearFlags::Depth, 1);
        // A camera into a render texture draws no frame of the screen.
        AddCamera(CameraClearFlags::SolidColor, 2)->targetTexture = "Picture";
        Shape("Vorlen/WorldShader");
        Shape("Vorlen/Unlit");
        Shape("Vorlen/Transparent");
        Shape("Vorlen/Glare");
        // One renderer is switched off and one whole object is inactive; counting either would
        // raise the first shape tally above 2.
        Shape("Vorlen/WorldShader")->SetEnabled(false);
        Shape("Vorlen/WorldShader")->gameObject()->SetActive(false);
        AddCanvas(2);
        // A canvas another camera draws into its picture is not on the screen.
        Camera* card = AddCamera(CameraClearFlags::SolidColor, 3);
        card->targetTexture = "Card";
        // Three images rather than two, so a leak would show as 2 canvases and 5 images.
        AddCanvas(3, card);
        EXPECT_EQ(Counted(), c.want) << c.name;
        TearDown();
    }
}

// Skybox at depth 2 repaints the whole picture, so the cameras at 0 and 1 count for nothing and
// the single shape is drawn once, not three times. A depth-only clear keeps what lies beneath, as
// the overlay row above shows.
TEST_F(NullRendererTest, ALaterClearingCameraHidesTheOnesBeforeIt) {
    AddCamera(CameraClearFlags::SolidColor, 0);
    AddCamera(CameraClearFlags::Depth, 1);
    AddCamera(CameraClearFlags::Skybox, 2);
    Shape("Vorlen/WorldShader");
    const NullRenderer::Counts got = Counted();
    EXPECT_EQ(got.cameras, 1);
    EXPECT_EQ(got.opaqueDraws, 1);
    EXPECT_EQ(got.canvases, 0);
}
