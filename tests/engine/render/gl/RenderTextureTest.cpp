/*
 * Checks offscreen drawing through a real GL device: a camera renders into a named RenderTexture,
 * a Texture2D reads the pixels back, and single spots are compared by colour. The fixture installs
 * the device globally and builds a scene with a red screen camera and a blue capture camera that
 * owns a canvas. One test compares the captured picture with the screen's frame; the other takes
 * away the target or the device and checks the failures.
 */
#ifdef VORLEN_HAVE_GL_RENDERER
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/render/gl/GlTargetDevice.h"
#include "engine/render/gl/OffscreenRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "Rgb.h"

namespace {

using namespace engine;

// A screen camera clearing red and a capture camera clearing blue with a canvas of its own: a
// green square in the lower left quarter of its 40×40 reference picture.
class RenderTextureTest : public ::testing::Test {
protected:
    std::unique_ptr<gl::GlTargetDevice> device;
    Camera* capture = nullptr;
    Canvas* canvas = nullptr;

    // The device is installed before the probe because Create fails without one. When the probe
    // fails, the skip leaves before any scene is built, and TearDown still runs.
    void SetUp() override {
        device = std::make_unique<gl::GlTargetDevice>();
        RenderTexture::SetDevice(device.get());
        std::string why;
        RenderTexture probe(4, 4, 24);
        if (!probe.Create(&why)) GTEST_SKIP() << "no offscreen drawing here: " << why;
        SceneRuntime::Reset();
        // A size and shape unlike the 80×80 target, so a canvas laid out for the screen instead of
        // the target would miss the expected spots.
        Screen::SetResolution(64, 32);
        SceneManager::SetActiveScene(SceneManager::CreateScene("CaptureTest"));
        GameObject* main = GameObject::Create("Main");
        main->tag = "MainCamera";
        auto* screen = main->AddComponent<Camera>();
        screen->clearFlags = CameraClearFlags::SolidColor;
        screen->backgroundColor = Color::red();
        GameObject* cap = GameObject::Create("Capture");
        capture = cap->AddComponent<Camera>();
        capture->clearFlags = CameraClearFlags::SolidColor;
        capture->backgroundColor = Color::blue();
        // Disabled, the camera still draws when a test calls Render on it directly.
        capture->SetEnabled(false);

        GameObject* c = GameObject::Create("ShareCanvas");
        c->AddComponent<RectTransform>();
        canvas = c->AddComponent<Canvas>();
        canvas->referenceResolution = {40, 40};
        canvas->worldCamera = capture;
        GameObject* square = GameObject::Create("Square");
        square->transform()->SetParent(c->transform(), false);
        auto* rt = square->AddComponent<RectTransform>();
        // Anchors and pivot at zero pin the square's lower left corner to the canvas's, so it
        // grows up and to the right from there.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->sizeDelta = {20, 20};
        square->AddComponent<Image>()->color = Color::green();
    }
    // The scene goes first, while the device still exists. The global pointer is cleared before
    // the device is destroyed, so it never dangles.
    void TearDown() override {
        SceneRuntime::Reset();
        RenderTexture::SetDevice(nullptr);
        device.reset();
        Screen::ResetToDefault();
    }
    // Expects tightly packed rows of three bytes a pixel, top row first; for width 80, spot (10,
    // 70) starts at byte (70 * 80 + 10) * 3 = 16830. Nothing checks the range, so x and y must lie
    // inside the picture.
    static Rgb At(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

TEST_F(RenderTextureTest, ACaptureCameraDrawsItsOwnCanvasAtTheTargetsSizeAndTheScreenNeverShowsIt) {
    RenderTexture target(80, 80, 24);
    std::string why;
    ASSERT_TRUE(target.Create(&why)) << why;
    // The camera refers to its target by name, so target has to outlive the Render call.
    capture->targetTexture = target.name();
    ASSERT_TRUE(capture->Render(&why)) << why;
    Texture2D picture(80, 80);
    ASSERT_TRUE(picture.ReadPixels(target, &why)) << why;
    // Laid out for 80×80 (twice the reference), whatever the screen: the square covers the lower left 40×40.
    struct Spot {
        const char* what;
        int x, y; // from the top left
        Rgb want;
    };
    // Counted from the top, the square fills x 0 to 39 and y 40 to 79. The spot above it also
    // catches a flipped picture: row 30 would then show row 49, which is green.
    const Spot spots[] = {{"square", 10, 70, {0, 255, 0}}, {"square's corner", 38, 42, {0, 255, 0}},
                          {"right of it", 50, 70, {0, 0, 255}}, {"above it", 10, 30, {0, 0, 255}}};
    for (const Spot& s : spots) EXPECT_EQ(At(picture.rgb(), 80, s.x, s.y), s.want) << s.what;
    EXPECT_EQ(Screen::width, 64) << "the screen's size is back";

    // The screen's frame: the screen camera alone, without the capture camera's canvas.
    std::vector<std::uint8_t> screen;
    ASSERT_TRUE(device->RenderScreen(64, 32, screen, &why)) << why;
    // Green at the lower left would mean the canvas leaked onto the screen, and blue in the middle
    // that the capture camera cleared it.
    for (const Spot& s : {Spot{"lower left", 4, 28, {255, 0, 0}}, Spot{"middle", 32, 16, {255, 0, 0}}})
        EXPECT_EQ(At(screen, 64, s.x, s.y), s.want) << s.what;
}

TEST_F(RenderTextureTest, RenderingWithoutACreatedTargetOrDeviceFailsWithTheReason) {
    std::string why;
    // No target is set yet, and the reason has to name the camera's object.
    EXPECT_FALSE(capture->Render(&why));
    EXPECT_NE(why.find("Capture"), std::string::npos) << why;

    RenderTexture target(8, 8, 24);
    // Constructing a RenderTexture only gives it a name and size; until Create succeeds, both
    // drawing into it and reading from it fail.
    capture->targetTexture = target.name();
    EXPECT_FALSE(capture->Render(&why)) << "not created yet";
    Texture2D picture(8, 8);
    EXPECT_FALSE(picture.ReadPixels(target, &why));

    RenderTexture::SetDevice(nullptr);
    EXPECT_FALSE(target.Create(&why));
    EXPECT_EQ(why, "no renderer draws offscreen in this run");

    // The same object can be created once a device is back, so the earlier failure leaves nothing
    // behind that blocks it.
    RenderTexture::SetDevice(device.get());
    ASSERT_TRUE(target.Create(&why)) << why;
    // One column wider than the 8×8 target: sizes must match exactly, and the reason quotes the
    // picture's own size.
    Texture2D wrongSize(9, 8);
    EXPECT_FALSE(wrongSize.ReadPixels(target, &why));
    EXPECT_NE(why.find("9x8"), std::string::npos) << why;
    // A device taken away releases what it made.
    RenderTexture::SetDevice(nullptr);
    EXPECT_FALSE(target.IsCreated());
}

} // namespace
#endif
