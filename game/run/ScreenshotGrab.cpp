/*
 * Saves the screen as a numbered PNG when F12 goes down. The render device draws the screen afresh
 * at a multiple of its size, and the share sheet stores the pixels. The number in index carries
 * over between calls and moves past names already taken.
 */
#include "game/run/ScreenshotGrab.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/render/RenderTexture.h"
#include "platform/Platform.h"
#include "platform/ShareSheet.h"

namespace {
// Earlier sessions' screenshots are kept: the number moves on past files already there.
constexpr int kMaxSkips = 10000;
// Beyond what a GL target takes.
constexpr int kMaxSide = 16384;
} // namespace

void ScreenshotGrab::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::F12)) GrabScreenshot();
}

bool ScreenshotGrab::TakeScreenshot() {
    IShareSheet* sheet = Platform::shareSheet;
    engine::IRenderTargetDevice* device = engine::RenderTexture::device();
    if (!sheet || !device) {
        engine::Log::Warning("ScreenshotGrab: no screenshot: this run has no share folder or no renderer");
        return false;
    }
    // A superSize of 0 counts as 1 and one of 20 as 8.
    const int size = std::clamp(superSize, 1, 8);
    // Each side is capped on its own; 1920 x 1080 at 3 gives 5760 x 3240.
    const int w = std::min(engine::Screen::width * size, kMaxSide), h = std::min(engine::Screen::height * size, kMaxSide);
    for (int skips = 0; skips < kMaxSkips && sheet->HasPicture("Screen" + std::to_string(index) + ".png"); ++skips) ++index;
    const std::string file = "Screen" + std::to_string(index) + ".png";
    SharePicture picture;
    picture.width = w;
    picture.height = h;
    std::string why;
    // Saving is tried only after drawing succeeded, so why holds the reason of the step that
    // failed.
    if (!device->RenderScreen(w, h, picture.rgb, &why) || !sheet->SavePicture(file, picture, &why)) {
        engine::Log::Warning("ScreenshotGrab: " + file + " not saved: " + why);
        return false;
    }
    engine::Log::Info("ScreenshotGrab: saved " + file + " (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    engine::Trace::Emit("screenshot", file, {{"width", w}, {"height", h}});
    // Only a saved picture uses up its number; a failed one leaves it for the next try.
    ++index;
    return true;
}

ENGINE_COMPONENT(ScreenshotGrab) {
    type.Base<engine::Behaviour>()
        .Field("superSize", &ScreenshotGrab::superSize)
        .Field("index", &ScreenshotGrab::index)
        .Method("GrabScreenshot", &ScreenshotGrab::GrabScreenshot);
}
