#ifdef VORLEN_HAVE_GL_RENDERER
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Quaternion.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/gl/OffscreenRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace engine;

constexpr int kSize = 64;

struct Rgb {
    int r, g, b;
};

// A 64×64 picture of a camera at the origin looking along +z (60° field of view) over a dark
// grey background. At depth d the picture's half height covers d·tan 30° world units, so a unit
// box whose front face is at 4.5 spans 32 ± 6.2 pixels around the centre.
class GlRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        s_offscreen = gl::OffscreenRenderer::Create(&why).release();
        if (!s_offscreen) s_why = why;
    }
    static void TearDownTestSuite() {
        delete s_offscreen;
        s_offscreen = nullptr;
    }
    void SetUp() override {
        if (!s_offscreen) GTEST_SKIP() << "no EGL context for offscreen drawing: " << s_why;
        SceneRuntime::Reset();
        RenderSettings::Reset();
        Shader::ClearGlobals();
        Screen::SetResolution(kSize, kSize);
        SceneManager::SetActiveScene(SceneManager::CreateScene("GlTest"));
        GameObject* cam = GameObject::Create("Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = {0.2f, 0.2f, 0.2f, 1};
        camera->fieldOfView = 60;
    }
    void TearDown() override {
        SceneRuntime::Reset();
        RenderSettings::Reset();
        Shader::ClearGlobals();
        Screen::ResetToDefault();
    }

    static MeshRenderer* Shape(const char* primitive, Vector3 position, Vector3 scale, Color color,
                               const char* shader = "Vorlen/Unlit") {
        GameObject* go = GameObject::Create(primitive);
        go->transform()->localPosition = position;
        go->transform()->localScale = scale;
        go->AddComponent<MeshFilter>()->primitive = primitive;
        auto* r = go->AddComponent<MeshRenderer>();
        auto m = std::make_shared<Material>(shader);
        m->SetColor("_Color", color);
        r->SetSharedMaterial(m);
        return r;
    }

    gl::Image Draw() {
        gl::Image image;
        std::string error;
        EXPECT_TRUE(s_offscreen->Render(kSize, kSize, image, &error)) << error;
        EXPECT_EQ(image.width, kSize);
        EXPECT_EQ(image.height, kSize);
        return image;
    }
    // x from the left, y from the top, as the picture's rows run.
    static Rgb At(const gl::Image& image, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
        if (i + 3 >= image.rgba.size()) return {-1, -1, -1};
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
    }
    static void ExpectColor(const gl::Image& image, int x, int y, Rgb want, const std::string& what, int tolerance = 2) {
        const Rgb got = At(image, x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << what << " at " << x << "," << y;
    }

    Camera* camera = nullptr;
    static inline gl::OffscreenRenderer* s_offscreen = nullptr;
    static inline std::string s_why;
};

constexpr Rgb kBackground{51, 51, 51};

TEST_F(GlRendererTest, ARedBoxInFrontOfTheCameraFillsTheCentreAndNotTheEdges) {
    Shape("Box", {0, 0, 5}, {1, 1, 1}, Color::red());
    const gl::Image image = Draw();
    ExpectColor(image, 32, 32, {255, 0, 0}, "the box's middle");
    // The face spans 32 ± 6.2 pixels.
    ExpectColor(image, 32 + 4, 32 - 4, {255, 0, 0}, "inside the face");
    ExpectColor(image, 32 + 9, 32, kBackground, "right of the box");
    ExpectColor(image, 32, 32 - 9, kBackground, "above the box");
    ExpectColor(image, 1, 1, kBackground, "the corner");
    EXPECT_EQ(s_offscreen->renderer().lastStats().cameras, 1);
    EXPECT_EQ(s_offscreen->renderer().lastStats().opaqueDraws, 1);
}

TEST_F(GlRendererTest, LightAmbientAndFogGiveTheHandWorkedShade) {
    // The front face looks at the camera (normal -z); a light shining along +z hits it square.
    struct Case {
        const char* what;
        const char* shader;
        float lightIntensity; // 0: no Light component
        bool fog;
        Rgb want;
    };
    const Case cases[] = {
        // ambient 0.2 + 0.5 × 1 = 0.7 of red
        {"lit by a half-strength light", "Vorlen/WorldShader", 0.5f, false, {179, 0, 0}},
        // ambient 0.2 + 1 is clamped to 1
        {"lit by a full light", "Vorlen/WorldShader", 1.0f, false, {255, 0, 0}},
        // linear fog from 0 to 9 at depth 4.5: half red, half green fog
        {"in linear fog", "Vorlen/Unlit", 0, true, {128, 128, 0}},
    };
    for (const Case& c : cases) {
        SetUp();
        Shape("Box", {0, 0, 5}, {1, 1, 1}, Color::red(), c.shader);
        if (c.lightIntensity > 0) {
            GameObject* go = GameObject::Create("Light");
            auto* light = go->AddComponent<Light>();
            light->intensity = c.lightIntensity;
        }
        if (c.fog) {
            RenderSettings::fog = true;
            RenderSettings::fogMode = FogMode::Linear;
            RenderSettings::fogStartDistance = 0;
            RenderSettings::fogEndDistance = 9;
            RenderSettings::fogColor = Color::green();
        }
        const gl::Image image = Draw();
        ExpectColor(image, 32, 32, c.want, c.what);
        TearDown();
    }
}

TEST_F(GlRendererTest, TheNearerBoxHidesTheFartherWhicheverIsMadeFirst) {
    for (bool nearFirst : {true, false}) {
        SetUp();
        auto nearBox = [] { Shape("Box", {0, 0, 5}, {1, 1, 1}, Color::red()); };
        // Front face at 6.5, half size 1.5: 32 ± 12.8 pixels.
        auto farBox = [] { Shape("Box", {0, 0, 8}, {3, 3, 3}, Color::green()); };
        if (nearFirst) {
            nearBox();
            farBox();
        } else {
            farBox();
            nearBox();
        }
        const gl::Image image = Draw();
        const std::string what = nearFirst ? "near box made first" : "far box made first";
        ExpectColor(image, 32, 32, {255, 0, 0}, what);
        ExpectColor(image, 32 + 9, 32, {0, 255, 0}, what);
        ExpectColor(image, 32 + 15, 32, kBackground, what);
        TearDown();
    }
}

TEST_F(GlRendererTest, TransparentQuadsBlendOverTheOpaqueBoxBackToFront) {
    // Made before the box and nearest first, so neither creation order nor closeness decides.
    Shape("Quad", {0, 0, 3}, {4, 4, 1}, {0, 0, 1, 0.5f}, "Vorlen/UnlitTransparent");
    Shape("Quad", {0, 0, 4}, {4, 4, 1}, {0, 1, 0, 0.5f}, "Vorlen/UnlitTransparent");
    Shape("Box", {0, 0, 5}, {1, 1, 1}, Color::red());
    const gl::Image image = Draw();
    // Green over red gives (0.5, 0.5, 0); blue over that gives (0.25, 0.25, 0.5).
    ExpectColor(image, 32, 32, {64, 64, 128}, "over the box");
    // Over the background (0.2): green (0.1, 0.6, 0.1), then blue (0.05, 0.3, 0.55).
    ExpectColor(image, 32 + 9, 32, {13, 77, 140}, "over the background");
    EXPECT_EQ(s_offscreen->renderer().lastStats().transparentDraws, 2);
    EXPECT_EQ(s_offscreen->renderer().lastStats().opaqueDraws, 1);
}

TEST_F(GlRendererTest, CamerasDrawInDepthOrderAndAColourClearHidesTheEarlierOnes) {
    // A second camera at the same spot with a 30° field of view sees the box's face at
    // 32 ± 0.5 / (4.5 tan 15°) × 32 = 32 ± 13.3 pixels; the first sees it at 32 ± 6.2.
    struct Case {
        const char* what;
        float secondDepth;
        CameraClearFlags firstClear, secondClear;
        Rgb at41, corner;
        int camerasDrawn;
    };
    using F = CameraClearFlags;
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    const Case cases[] = {
        {"narrow camera after, clearing depth only", 1, F::SolidColor, F::Depth, red, kBackground, 2},
        {"narrow camera after, clearing to blue", 1, F::SolidColor, F::SolidColor, red, blue, 1},
        {"narrow camera before, cleared over", -1, F::SolidColor, F::SolidColor, kBackground, kBackground, 1},
        {"narrow camera before, drawn over after a depth clear", -1, F::Depth, F::SolidColor, red, blue, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        camera->clearFlags = c.firstClear;
        Shape("Box", {0, 0, 5}, {1, 1, 1}, Color::red());
        auto* second = GameObject::Create("Second")->AddComponent<Camera>();
        second->fieldOfView = 30;
        second->depth = c.secondDepth;
        second->clearFlags = c.secondClear;
        second->backgroundColor = Color::blue();
        const gl::Image image = Draw();
        ExpectColor(image, 32 + 9, 32, c.at41, c.what);
        ExpectColor(image, 1, 1, c.corner, c.what);
        EXPECT_EQ(s_offscreen->renderer().lastStats().cameras, c.camerasDrawn) << c.what;
        TearDown();
    }
}

TEST_F(GlRendererTest, UiImagesLieOverTheSceneInTheirCornerWithTheirColour) {
    Shape("Box", {0, 0, 5}, {1, 1, 1}, Color::red());
    GameObject* root = GameObject::Create("Canvas");
    root->AddComponent<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->uiScaleMode = Canvas::ScaleMode::ConstantPixelSize;
    auto image = [&](const char* name, Vector2 center, Color color, const char* sprite) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(root->transform(), false);
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = Vector2::zero();
        rt->anchoredPosition = center;
        rt->sizeDelta = {16, 16};
        auto* img = go->AddComponent<Image>();
        img->color = color;
        img->spriteName = sprite;
        return img;
    };
    // Screen pixels run from the bottom left: (8, 8) is the lower left corner.
    image("Plain", {8, 8}, {1, 1, 0, 1}, "");
    // The atlas's "white" sprite tinted magenta, in the lower right.
    image("Sprite", {56, 8}, {1, 0, 1, 1}, "white");
    // Half-transparent cyan over the box's middle.
    image("Glass", {32, 32}, {0, 1, 1, 0.5f}, "");
    const gl::Image picture = Draw();
    ExpectColor(picture, 4, kSize - 1 - 4, {255, 255, 0}, "the plain image");
    ExpectColor(picture, 59, kSize - 1 - 4, {255, 0, 255}, "the sprite image");
    ExpectColor(picture, 4, 4, kBackground, "the top left corner");
    ExpectColor(picture, 32, 32, {128, 128, 128}, "cyan glass over red");
    EXPECT_EQ(s_offscreen->renderer().lastStats().uiQuads, 3);
}

TEST_F(GlRendererTest, ParticlesAndTrailsAreQuadsFacingTheCamera) {
    // One green particle of size 2 at depth 5: 32 ± 1 / (5 tan 30°) × 32 = 32 ± 11 pixels.
    GameObject* sparks = GameObject::Create("Sparks");
    sparks->transform()->localPosition = {0, 0, 5};
    auto* ps = sparks->AddComponent<ParticleSystem>();
    ps->main.playOnAwake = false;
    ps->main.startSpeed = 0;
    ps->main.startSize = 2;
    ps->main.startLifetime = 10;
    ps->main.startColor = Color::green();
    ps->shape.enabled = false;
    ps->Emit(1);
    ASSERT_EQ(ps->particleCount(), 1);
    // A red ribbon one unit wide from x -1 to x 1 at depth 3, below the particle: its centre
    // line sits 1.5 / (3 tan 30°) × 32 = 27.7 pixels down, half as wide as 0.5 / (3 tan 30°) × 32
    // = 9.2 pixels.
    GameObject* mover = GameObject::Create("Mover");
    auto* trail = mover->AddComponent<TrailRenderer>();
    trail->startWidth = trail->endWidth = 1;
    trail->minVertexDistance = 0.1f;
    auto m = std::make_shared<Material>("Vorlen/Unlit");
    m->SetColor("_Color", Color::red());
    trail->SetSharedMaterial(m);
    for (float x : {-1.0f, 0.0f, 1.0f}) {
        mover->transform()->localPosition = {x, -1.5f, 3};
        trail->Step(0.01f);
    }
    ASSERT_EQ(trail->positionCount(), 3);
    const gl::Image image = Draw();
    ExpectColor(image, 32, 32, {0, 255, 0}, "the particle's middle");
    ExpectColor(image, 32 + 8, 32 - 8, {0, 255, 0}, "inside the particle");
    ExpectColor(image, 32 + 14, 32 - 2, kBackground, "beside the particle");
    ExpectColor(image, 32, 32 + 28, {255, 0, 0}, "the trail's middle");
    ExpectColor(image, 32 - 8, 32 + 24, {255, 0, 0}, "along the trail");
    ExpectColor(image, 32, 32 + 16, kBackground, "above the trail");
    EXPECT_EQ(s_offscreen->renderer().lastStats().transparentDraws, 2);
}

TEST_F(GlRendererTest, TheCurvedWorldBendsFarObjectsDown) {
    // Without a bend the box at z 20 sits on the axis; with the pivot at the camera and a bend
    // of 0.01 it drops 0.01 × 20² = 4 units, out of the middle of the picture.
    for (bool bent : {false, true}) {
        SetUp();
        Shape("Box", {0, 0, 20}, {2, 2, 2}, Color::red());
        if (bent) {
            Shader::SetGlobalVector("_CurvedWorldPivot", {0, 0, 0, 1});
            Shader::SetGlobalFloat("_CurvedWorldBend", 0.01f);
        }
        const gl::Image image = Draw();
        ExpectColor(image, 32, 32, bent ? kBackground : Rgb{255, 0, 0}, bent ? "bent" : "straight");
        TearDown();
    }
}

} // namespace
#endif
