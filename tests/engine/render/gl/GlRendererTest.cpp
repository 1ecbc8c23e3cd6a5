#ifdef VORLEN_HAVE_GL_RENDERER
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Quaternion.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderTable.h"
#include "engine/render/TrailRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/gl/OffscreenRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "Rgb.h"

namespace {

using namespace engine;

constexpr int kSize = 64;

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
        Shader::globalMaximumLOD = INT_MAX;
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

    // A screen-space canvas, `scaleFactor` pixels a canvas unit, that Rect puts rectangles on.
    Canvas* MakeCanvas(float scaleFactor = 1) {
        root = GameObject::Create("Canvas");
        root->AddComponent<RectTransform>();
        auto* canvas = root->AddComponent<Canvas>();
        canvas->uiScaleMode = Canvas::ScaleMode::ConstantPixelSize;
        canvas->scaleFactor = scaleFactor;
        return canvas;
    }
    // A rectangle whose pivot sits `position` canvas units from the screen's lower left corner.
    GameObject* Rect(const char* name, Vector2 position, Vector2 size = {10, 10}) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(root->transform(), false);
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = Vector2::zero();
        rt->anchoredPosition = position;
        rt->sizeDelta = size;
        return go;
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
    GameObject* root = nullptr; // the canvas MakeCanvas made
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

// A PNG is written a band of rows at a time, each band read and turned over on its own: the file
// holds the very pixels of the picture read back whole, whether the height is a multiple of a band
// or not.
TEST_F(GlRendererTest, APngWrittenBandByBandHoldsThePixelsOfThePictureReadBackWhole) {
    // Off centre and in two colours, so that a band turned the wrong way or out of place shows.
    Shape("Cube", {-0.8f, 0.6f, 5}, {1, 1, 1}, {1, 0, 0, 1});
    Shape("Cube", {0.7f, -0.9f, 6}, {1, 2, 1}, {0, 0.5f, 1, 1});
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {{"BandsAndARest", 70, 101}, {"LessThanOneBand", 9, 5}, {"WholeBands", 64, 64}};
    const std::string path = ::testing::TempDir() + "/gl_bands.png";
    for (const Case& c : cases) {
        gl::Image whole, written;
        std::string error;
        ASSERT_TRUE(s_offscreen->Render(c.width, c.height, whole, &error)) << c.name << ": " << error;
        ASSERT_TRUE(s_offscreen->RenderToPng(path, c.width, c.height, &error)) << c.name << ": " << error;
        ASSERT_TRUE(gl::ReadPng(path, written, &error)) << c.name << ": " << error;
        EXPECT_EQ(written.width, c.width) << c.name;
        EXPECT_EQ(written.height, c.height) << c.name;
        EXPECT_TRUE(written.rgba == whole.rgba) << c.name;
    }
    std::filesystem::remove(path);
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

// Each property of the shader table changes the picture where and as it should. A quad of
// side 4 at z 5 faces the camera and spans 32 ± 22.2 pixels, lit square by a full light.
TEST_F(GlRendererTest, EveryShaderPropertyChangesThePictureAsTheTableSays) {
    struct Case {
        const char* what;
        const char* shader;
        std::function<void(Material&)> set;
        int x, y;     // where to look
        Rgb without;  // the colour there before `set`
        Rgb with;     // and after it
    };
    const Case cases[] = {
        {"_Tint multiplies where the colour cannot turn", "Vorlen/Hexagon",
         [](Material& m) { m.SetColor("_Tint", {0.5f, 1, 1, 1}); }, 32, 32, {255, 0, 0}, {128, 0, 0}},
        // Red (luma 0.299) turned to blue keeps its luma: as much blue as 0..1 allows, 0.209 grey under it.
        {"_Invert turns red to the tint's blue, as bright", "Vorlen/WorldShader",
         [](Material& m) { m.SetColor("_Tint", Color::blue()), m.SetFloat("_Invert", 1); }, 32, 32, {255, 0, 0},
         {53, 53, 255}},
        {"_Invert halfway is halfway there", "Vorlen/Unlit",
         [](Material& m) { m.SetColor("_Tint", Color::blue()), m.SetFloat("_Invert", 0.5f); }, 32, 32, {255, 0, 0},
         {154, 27, 128}},
        {"_Tint alone does not turn the colour", "Vorlen/WorldShader",
         [](Material& m) { m.SetColor("_Tint", Color::blue()); }, 32, 32, {255, 0, 0}, {255, 0, 0}},
        {"_Invert with a white tint has no hue to turn to", "Vorlen/Unlit",
         [](Material& m) { m.SetColor("_Tint", Color::white()), m.SetFloat("_Invert", 1); }, 32, 32, {255, 0, 0},
         {255, 0, 0}},
        // 0.5 red brightened by 1 + 0.3 × 2 and 0.06 × 2: 0.92
        {"_BeatStrength brightens", "Vorlen/WorldShaderBeat", [](Material& m) { m.SetFloat("_BeatStrength", 2); }, 32, 32,
         {128, 0, 0}, {235, 31, 31}},
        {"_Override 0 hides the decor", "Vorlen/WorldShader", [](Material& m) { m.SetFloat("_Override", 0); }, 32, 32,
         {255, 0, 0}, {51, 51, 51}},
        {"_Override halfway blends it", "Vorlen/WorldShader", [](Material& m) { m.SetFloat("_Override", 0.5f); }, 32, 32,
         {255, 0, 0}, {153, 26, 26}},
        {"_RimColor lines the edge", "Vorlen/WorldShader", [](Material& m) { m.SetColor("_RimColor", Color::green()); },
         32 + 21, 32, {255, 0, 0}, {0, 255, 0}},
        {"_RimColor leaves the middle", "Vorlen/WorldShader", [](Material& m) { m.SetColor("_RimColor", Color::green()); },
         32, 32, {255, 0, 0}, {255, 0, 0}},
        // Three bands per face: offset 0.25 puts the middle (v 0.5) in a light band, 0.75 in a dark one.
        {"_Offset slides the bands", "Vorlen/Transparent", [](Material& m) { m.SetFloat("_Offset", 0.75f); }, 32, 32,
         {255, 0, 0}, {204, 0, 0}},
    };
    for (const Case& c : cases) {
        for (bool set : {false, true}) {
            SetUp();
            MeshRenderer* quad = Shape("Quad", {0, 0, 5}, {4, 4, 1}, Color::red(), c.shader);
            Material& m = *quad->sharedMaterial();
            if (std::string(c.what).find("_BeatStrength") != std::string::npos) m.SetColor("_Color", {0.5f, 0, 0, 1});
            if (std::string(c.what).find("_Offset") != std::string::npos) m.SetFloat("_Offset", 0.25f);
            GameObject* go = GameObject::Create("Light");
            go->AddComponent<Light>()->intensity = 1;
            if (set) c.set(m);
            const gl::Image image = Draw();
            ExpectColor(image, c.x, c.y, set ? c.with : c.without, std::string(c.what) + (set ? " (set)" : " (not set)"), 3);
            TearDown();
        }
    }
}

TEST_F(GlRendererTest, TheSkyRunsFromItsColourAtTheHorizonUpToItsTopColour) {
    // A sky sphere around the camera, looked at level: the middle row is the horizon.
    MeshRenderer* sky = Shape("Sphere", {0, 0, 0}, {50, 50, 50}, Color::red(), "Vorlen/Skybox");
    sky->sharedMaterial()->SetColor("_TopColor", Color::blue());
    const gl::Image image = Draw();
    const Rgb horizon = At(image, 32, 32), top = At(image, 32, 1);
    EXPECT_GT(horizon.r, 200) << "red at the horizon";
    EXPECT_LT(horizon.b, 60);
    EXPECT_GT(top.b, top.r) << "bluer overhead";
}

TEST_F(GlRendererTest, LowDetailDrawsTheCheapPathAndLeavesTheGlareOut) {
    struct Case {
        const char* what;
        const char* shader;
        int lod;
        Rgb want;
    };
    // Under linear green fog to 9 at depth 3.5, lit square, with a blue rim; a glare quad in front.
    const Case cases[] = {
        {"high: fogged, rimmed edge", "Vorlen/WorldShader", ShaderTable::kLodHigh, {0, 99, 156}},
        {"medium: fogged, rimmed edge", "Vorlen/WorldShader", ShaderTable::kLodMedium, {0, 99, 156}},
        {"low: no fog, no rim", "Vorlen/WorldShader", ShaderTable::kLodLow, {255, 0, 0}},
        {"the cheap variant at high", "Vorlen/WorldShader_Cheap", ShaderTable::kLodHigh, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SetUp();
        Shader::globalMaximumLOD = c.lod;
        MeshRenderer* box = Shape("Box", {0, 0, 5}, {3, 3, 3}, Color::red(), c.shader);
        if (std::string(c.shader) == "Vorlen/WorldShader") box->sharedMaterial()->SetColor("_RimColor", Color::blue());
        GameObject::Create("Light")->AddComponent<Light>()->intensity = 1;
        RenderSettings::fog = true;
        RenderSettings::fogMode = FogMode::Linear;
        RenderSettings::fogStartDistance = 0;
        RenderSettings::fogEndDistance = 9;
        RenderSettings::fogColor = Color::green();
        // 8 pixels left of and above the middle at depth 1 (55.4 pixels per unit there).
        Shape("Quad", {-0.144f, 0.144f, 1}, {0.1f, 0.1f, 1}, Color::white(), "Vorlen/Glare");
        const gl::Image image = Draw();
        ExpectColor(image, 32 + 22, 32, c.want, c.what, 3);
        const Rgb glare = At(image, 32 - 8, 32 - 8);
        if (c.lod >= ShaderTable::kLodHigh) EXPECT_GT(glare.r + glare.g + glare.b, 600) << c.what << ": the glare shows";
        else EXPECT_LT(glare.g, 200) << c.what << ": the glare at high only";
        Shader::globalMaximumLOD = INT_MAX;
        TearDown();
    }
}

TEST_F(GlRendererTest, LowDetailDrawsTheWorldSmallerAndStretchesItTheUiStaysSharp) {
    // At 256 × 256 a red box's edges are hard at high; at low the world is drawn at 0.65 of the
    // size and stretched, so colours between red and the background appear along them. A UI
    // image's edge stays hard.
    constexpr int kBig = 256;
    Screen::SetResolution(kBig, kBig);
    Shape("Box", {0, 0, 5}, {1, 1, 1}, Color::red());
    MakeCanvas();
    Rect("Panel", {40, 40}, {50, 50})->AddComponent<Image>()->color = Color::blue();
    auto inBetween = [](const gl::Image& image, int y, int x0, int x1, bool red) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const Rgb c = At(image, x, y);
            const int v = red ? c.r : c.b;
            if (v > 60 && v < 240) ++n;
        }
        return n;
    };
    for (int lod : {ShaderTable::kLodHigh, ShaderTable::kLodLow}) {
        Shader::globalMaximumLOD = lod;
        gl::Image image;
        std::string error;
        ASSERT_TRUE(s_offscreen->Render(kBig, kBig, image, &error)) << error;
        // The box spans 128 ± 24.6 pixels; look across its right edge, and across the panel's.
        const int boxEdge = inBetween(image, 128, 140, 170, true);
        const int panelEdge = inBetween(image, kBig - 1 - 40, 50, 80, false);
        if (lod == ShaderTable::kLodHigh) EXPECT_LE(boxEdge, 1) << "hard at high";
        else EXPECT_GE(boxEdge, 1) << "soft at low";
        EXPECT_LE(panelEdge, 1) << "the UI stays sharp at " << lod;
        ExpectColor(image, 128, 128, {255, 0, 0}, "the box's middle");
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
    MakeCanvas();
    auto image = [&](const char* name, Vector2 center, Color color, const char* sprite) {
        auto* img = Rect(name, center, {16, 16})->AddComponent<Image>();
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

// A generated picture, red on its left half and blue on its right, as the art build makes them.
class GlRendererPictureTest : public GlRendererTest {
protected:
    void SetUp() override {
        GlRendererTest::SetUp();
        if (IsSkipped()) return;
        dir = std::filesystem::temp_directory_path() / ("vorlen-gl-art-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "UI" / "Flags");
        gl::Image halves;
        halves.width = 8;
        halves.height = 4;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                halves.rgba.insert(halves.rgba.end(), {std::uint8_t(x < 4 ? 255 : 0), 0, std::uint8_t(x < 4 ? 0 : 255), 255});
        std::string why;
        ASSERT_TRUE(gl::WritePng((dir / "UI" / "Flags" / "halves.png").string(), halves, &why)) << why;
        Resources::SetGeneratedRoot(dir.string());
    }
    void TearDown() override {
        Resources::UnloadAll();
        Resources::SetGeneratedRoot("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        GlRendererTest::TearDown();
    }
    std::filesystem::path dir;
};

TEST_F(GlRendererPictureTest, AnImageOfASpriteLoadedFromAPngDrawsItsPicture) {
    auto sprite = Resources::Load<Sprite>("UI/Flags/halves");
    ASSERT_TRUE(sprite);
    // The sprite names its texture as a resource path the renderer finds again.
    EXPECT_EQ(sprite->texture, "UI/Flags/halves.png");
    MakeCanvas();
    Rect("Flag", {32, 32}, {32, 16})->AddComponent<Image>()->sprite = sprite;
    const gl::Image picture = Draw();
    ExpectColor(picture, 20, 32, {255, 0, 0}, "the left half", 4);
    ExpectColor(picture, 44, 32, {0, 0, 255}, "the right half", 4);
    ExpectColor(picture, 32, 10, kBackground, "above the flag");
}

TEST_F(GlRendererPictureTest, AMeshWithAMainTextureDrawsThePictureTimesItsColour) {
    MeshRenderer* quad = Shape("Quad", {0, 0, 2}, {2, 2, 1}, Color::white());
    quad->sharedMaterial()->SetTexture("_MainTex", "UI/Flags/halves");
    const gl::Image picture = Draw();
    // The quad faces the camera: its left half red, its right half blue.
    ExpectColor(picture, 24, 32, {255, 0, 0}, "the left half", 4);
    ExpectColor(picture, 40, 32, {0, 0, 255}, "the right half", 4);
}

TEST_F(GlRendererPictureTest, AnUnloadedSpritesPictureLeavesTheGpuAndLoadsAgainWhenDrawnAgain) {
    MakeCanvas();
    GameObject* go = Rect("Flag", {32, 32}, {32, 16});
    auto* image = go->AddComponent<Image>();
    image->sprite = Resources::Load<Sprite>("UI/Flags/halves");
    Draw();
    const int held = s_offscreen->renderer().lastStats().textures;
    ASSERT_GE(held, 1);

    go->SetActive(false);
    image->sprite.reset();
    Resources::Unload("UI/Flags/halves");
    Draw();
    EXPECT_EQ(s_offscreen->renderer().lastStats().textures, held - 1) << "the unloaded picture stays on the GPU";

    image->sprite = Resources::Load<Sprite>("UI/Flags/halves");
    go->SetActive(true);
    const gl::Image picture = Draw();
    EXPECT_EQ(s_offscreen->renderer().lastStats().textures, held);
    ExpectColor(picture, 20, 32, {255, 0, 0}, "the left half, loaded again", 4);
    ExpectColor(picture, 44, 32, {0, 0, 255}, "the right half, loaded again", 4);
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
    // The particle is the engine's soft dot: solid in the middle, nothing in the quad's corners.
    ExpectColor(image, 32, 32, {0, 255, 0}, "the particle's middle", 6);
    const Rgb inside = At(image, 32 + 3, 32);
    EXPECT_GT(inside.g, 200) << "inside the particle";
    EXPECT_LT(inside.r, 30) << "inside the particle";
    // (A build without the art step draws it as a flat square.)
    const bool soft = !Resources::ResolveFile("Effects/SoftParticle.png").empty();
    ExpectColor(image, 32 + 9, 32 - 9, soft ? kBackground : Rgb{0, 255, 0}, "the quad's corner", 6);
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

// Meshes inside a canvas: a hexagon of radius 1 in the xz plane (corners on ±x) under an
// object turned (-90, 0, 0), which lays the plane flat on the screen with local z pointing up.
class GlRendererUiMeshTest : public GlRendererTest {
protected:
    static std::shared_ptr<Mesh> Hexagon() {
        auto mesh = std::make_shared<Mesh>();
        mesh->vertices.push_back({0, 0, 0});
        for (int i = 0; i < 6; ++i) {
            const float a = static_cast<float>(i) * 3.14159265f / 3.0f;
            mesh->vertices.push_back({std::cos(a), 0, std::sin(a)});
        }
        mesh->normals.assign(7, {0, 1, 0});
        mesh->uv.assign(7, {0.5f, 0.5f});
        for (std::uint32_t i = 0; i < 6; ++i) mesh->triangles.insert(mesh->triangles.end(), {0, 1 + (i + 1) % 6, 1 + i});
        return mesh;
    }
    GameObject* FullScreenImage(const char* name, Color color) {
        GameObject* go = Rect(name, {0, 0});
        auto* rt = RectTransform::Of(go);
        rt->anchorMax = Vector2::one();
        rt->sizeDelta = Vector2::zero();
        rt->pivot = Vector2::zero();
        go->AddComponent<Image>()->color = color;
        return go;
    }
    // The transition's shape: a turned, scaled holder without a rectangle, and one tile in it.
    MeshRenderer* Tile(GameObject* rect, float holderScale, Vector3 position, Vector3 euler, float scale,
                       std::shared_ptr<Material> material) {
        GameObject* holder = GameObject::Create("Transition");
        holder->transform()->SetParent(rect->transform(), false);
        holder->transform()->SetLocalEulerAngles({-90, 0, 0});
        holder->transform()->localScale = Vector3::one() * holderScale;
        GameObject* tile = GameObject::Create("Hexagon");
        tile->transform()->SetParent(holder->transform(), false);
        tile->transform()->localPosition = position;
        tile->transform()->SetLocalEulerAngles(euler);
        tile->transform()->localScale = Vector3::one() * scale;
        tile->AddComponent<MeshFilter>()->sharedMesh = Hexagon();
        auto* r = tile->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(std::move(material));
        return r;
    }
    static std::shared_ptr<Material> Flat(Color color) {
        auto m = std::make_shared<engine::Material>("Vorlen/Transparent");
        m->SetColor("_Color", color);
        return m;
    }
    // x and y in screen pixels from the lower left, as the UI counts them.
    static void ExpectScreen(const gl::Image& image, int x, int y, Rgb want, const std::string& what) {
        ExpectColor(image, x, kSize - 1 - y, want, what);
    }
};

struct TilePlacement {
    const char* name;
    float scaleFactor;
    Vector2 rectPosition; // canvas units
    float holderScale;
    Vector3 tilePosition, tileEuler;
    float tileScale;
    bool rendererEnabled, tileActive;
    // Screen pixels (lower left origin) that the tile covers (none: it draws nothing) and that it
    // leaves clear.
    int inside[3][2];
    int outside[2][2];
};

TEST_F(GlRendererUiMeshTest, AHexagonTileLiesWhereItsRectangleAndTransformsPutIt) {
    // Pixel (x, y) is sampled at its centre (x + 0.5, y + 0.5). A hexagon of radius r reaches r
    // along its corners and r·0.866 across its flat sides.
    const TilePlacement cases[] = {
        // Centre (20, 40), r 6: 4.5 along x and y lie inside, 7.5 along x and 6.5 along y outside.
        {"at the rectangle's pivot", 1, {20, 40}, 6, {0, 0, 0}, {0, 0, 0}, 1, true, true,
         {{20, 40}, {24, 40}, {20, 44}}, {{27, 40}, {20, 46}}},
        // The pivot at (10, 10) units is (20, 20) px at 2 px per unit; the tile 1 × 3 × 2 = 6 px to
        // the right, r 6 px: centre (26, 20).
        {"scaled by the canvas", 2, {10, 10}, 3, {1, 0, 0}, {0, 0, 0}, 1, true, true,
         {{26, 20}, {30, 20}, {26, 24}}, {{19, 20}, {33, 20}}},
        // Local z 2 × 6 = 12 units turns into screen up: centre (32, 28).
        {"moved along the holder's z", 1, {32, 16}, 6, {0, 0, 2}, {0, 0, 0}, 1, true, true,
         {{32, 28}, {32, 32}, {28, 28}}, {{32, 16}, {32, 35}}},
        // A quarter turn about the holder's y turns on the screen: corners now up and down, so
        // 5.5 up lies inside and 5.5 to the side (beyond 5.2) outside.
        {"turned about its vertical axis", 1, {20, 40}, 6, {0, 0, 0}, {0, 90, 0}, 1, true, true,
         {{20, 40}, {20, 45}, {20, 34}}, {{25, 40}, {14, 40}}},
        // Half size: r 3.
        {"half scale", 1, {20, 40}, 6, {0, 0, 0}, {0, 0, 0}, 0.5f, true, true,
         {{20, 40}, {21, 41}, {19, 39}}, {{24, 40}, {20, 44}}},
        {"scale 0", 1, {20, 40}, 6, {0, 0, 0}, {0, 0, 0}, 0, true, true, {}, {{20, 40}, {21, 41}}},
        {"a disabled renderer", 1, {20, 40}, 6, {0, 0, 0}, {0, 0, 0}, 1, false, true, {}, {{20, 40}, {21, 41}}},
        {"an inactive tile", 1, {20, 40}, 6, {0, 0, 0}, {0, 0, 0}, 1, true, false, {}, {{20, 40}, {21, 41}}},
    };
    for (const TilePlacement& c : cases) {
        SetUp();
        MakeCanvas(c.scaleFactor);
        GameObject* rect = Rect("Menu", c.rectPosition);
        MeshRenderer* r = Tile(rect, c.holderScale, c.tilePosition, c.tileEuler, c.tileScale, Flat({1, 0, 1, 1}));
        r->SetEnabled(c.rendererEnabled);
        r->gameObject()->SetActive(c.tileActive);
        const gl::Image image = Draw();
        const bool drawn = c.inside[0][0] != 0;
        for (const auto& p : c.inside)
            if (p[0] != 0) ExpectScreen(image, p[0], p[1], {255, 0, 255}, std::string(c.name) + ": inside");
        for (const auto& p : c.outside) ExpectScreen(image, p[0], p[1], kBackground, std::string(c.name) + ": outside");
        const auto& stats = s_offscreen->renderer().lastStats();
        EXPECT_EQ(stats.uiMeshes, drawn ? 1 : 0) << c.name;
        // Drawn as UI only, never by the camera as well.
        EXPECT_EQ(stats.opaqueDraws + stats.transparentDraws, 0) << c.name;
        TearDown();
    }
}

TEST_F(GlRendererUiMeshTest, TheColourIsColourTimesTintColourTimesGroupAlphaBlendedOverTheScene) {
    struct Case {
        const char* name;
        bool hasColor;
        Color color;
        bool hasTint;
        Color tintColor;
        float groupAlpha;
        Rgb want;
        int meshes;
    };
    // Over the 51 grey: a · c · 255 + (1 − a) · 51.
    const Case cases[] = {
        {"colour white, half red tint", true, {1, 1, 1, 1}, true, {1, 0, 0, 0.5f}, 1, {153, 26, 26}, 1},
        {"tint colour alone", false, {}, true, {0, 0, 1, 1}, 1, {0, 0, 255}, 1},
        {"colour under a quarter group alpha", true, {0, 1, 0, 1}, false, {}, 0.25f, {38, 102, 38}, 1},
        {"a clear tint (the idle transition)", true, {1, 1, 1, 1}, true, {1, 1, 1, 0}, 1, kBackground, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        MakeCanvas(1);
        GameObject* rect = Rect("Menu", {32, 32});
        rect->AddComponent<CanvasGroup>()->alpha = c.groupAlpha;
        auto material = std::make_shared<engine::Material>("Vorlen/Transparent");
        if (c.hasColor) material->SetColor("_Color", c.color);
        if (c.hasTint) material->SetColor("_TintColor", c.tintColor);
        Tile(rect, 6, {0, 0, 0}, {0, 0, 0}, 1, material);
        const gl::Image image = Draw();
        ExpectScreen(image, 32, 32, c.want, c.name);
        ExpectScreen(image, 32, 50, kBackground, std::string(c.name) + ": outside");
        EXPECT_EQ(s_offscreen->renderer().lastStats().uiMeshes, c.meshes) << c.name;
        TearDown();
    }
}

TEST_F(GlRendererUiMeshTest, AMeshDrawsOverTheGraphicsBeforeItAndUnderThoseAfterIt) {
    MakeCanvas(1);
    FullScreenImage("Back", {0, 0, 1, 1});
    // Hexagon of radius 12 around (32, 32).
    Tile(Rect("Tiles", {32, 32}), 12, {0, 0, 0}, {0, 0, 0}, 1, Flat({1, 0, 0, 1}));
    // A green square over x 32..48, y 24..40.
    Rect("Front", {40, 32}, {16, 16})->AddComponent<Image>()->color = {0, 1, 0, 1};
    const gl::Image image = Draw();
    ExpectScreen(image, 26, 32, {255, 0, 0}, "the hexagon over the back image");
    ExpectScreen(image, 40, 32, {0, 255, 0}, "the front image over the hexagon");
    ExpectScreen(image, 4, 4, {0, 0, 255}, "the back image alone");
    ExpectScreen(image, 32, 50, {0, 0, 255}, "above the hexagon");
    const auto& stats = s_offscreen->renderer().lastStats();
    EXPECT_EQ(stats.uiMeshes, 1);
    EXPECT_EQ(stats.uiQuads, 2);
    // Back image, mesh, front image: the quads split into two draws around the mesh.
    EXPECT_EQ(stats.uiBatches, 2);
}

} // namespace
#endif
