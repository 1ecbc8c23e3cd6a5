/*
 * Measures what a share picture costs on the desktop GL renderer, first as the whole call a button
 * makes and then split into render, read-back and PNG encode. ShareWorld brings up a game world,
 * hooks its own share sheet and render device into global pointers, and runs frames until the main
 * menu is active. Both benchmarks build one outside the timed loop, give up if ShareImage is
 * absent, and make one complete share before measuring so that first-use work stays out of the
 * figures.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "GameWorld.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "game/run/ShareImage.h"
#include "platform/desktop/PngEncoder.h"
#include "platform/desktop/DesktopShareSheet.h"

#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/GlTargetDevice.h"

namespace {

namespace fs = std::filesystem;
using engine::Application;

// The start-up scene at the main menu with share pictures drawn offscreen and saved into a
// folder of the benchmark's own.
struct ShareWorld {
    // Members are destroyed in reverse order, so the device and sheet go before the world. The
    // folder path must come before the sheet, which is built from it.
    bench::World world;
    // The process id keeps two runs at the same time from sharing a folder, which matters because
    // the destructor deletes it whole.
    fs::path dir = fs::temp_directory_path() / ("vorlen-bench-share-" + std::to_string(::getpid()));
    DesktopShareSheet sheet{dir};
    engine::gl::GlTargetDevice device;
    ShareImage* share = nullptr;

    ShareWorld() {
        Platform::shareSheet = &sheet;
        engine::RenderTexture::SetDevice(&device);
        // UIManager::Instance can still be null in the first frames, hence the test before the
        // menu id. The loop gives up after 600 frames, so callers must check the share pointer.
        for (int i = 0; i < 600 && !(UIManager::Instance && UIManager::Instance->GetActiveMenuID() == "MENU_MAINMENU"); ++i)
            Application::RunFrame();
        share = ShareImage::Instance;
    }
    // The global pointers are cleared here, while the sheet and device they point to still exist.
    // The error_code overload keeps a failed delete from throwing out of the destructor.
    ~ShareWorld() {
        engine::RenderTexture::SetDevice(nullptr);
        Platform::shareSheet = nullptr;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Lets the share routine hand the picture over (its 0.1 s wait and the file writes).
    void Finish() {
        for (int i = 0; i < 30 && share->IsSharing(); ++i) Application::RunFrame();
    }
};

using Operation = void (*)(ShareImage&, GameManager&);
// The benchmark argument indexes this table and kNames alike, so both need the same order, and
// DenseRange must end at the last index.
const Operation kOperations[] = {
    [](ShareImage& s, GameManager& g) { s.ShareLevelComplete(g.GetLevels()[0]); },
    [](ShareImage& s, GameManager& g) { s.ShareLevelStats(g.GetLevels()[0]); },
    [](ShareImage&, GameManager&) { ShareImage::Instance->ShareCombinedStats(); },
    [](ShareImage& s, GameManager&) { s.InviteFriend(); },
};
const char* const kNames[] = {"ShareLevelComplete", "ShareLevelStats", "ShareCombinedStats", "InviteFriend"};

// One share picture of each kind as the button makes it: the assets loaded, the 700×700 render,
// the read-back and the PNG encode; the routine that writes the file afterwards is not timed.
void BM_SharePicture(benchmark::State& state) {
    ShareWorld w;
    if (!w.share || !GameManager::Instance) {
        state.SkipWithError("the start-up scene did not reach the main menu");
        return;
    }
    const auto op = kOperations[state.range(0)];
    op(*w.share, *GameManager::Instance); // warm-up: context, shaders, textures
    // The warm-up share has to end first, or its leftover sharing state would hide a failure in
    // the check inside the loop.
    w.Finish();
    for (auto _ : state) {
        op(*w.share, *GameManager::Instance);
        state.PauseTiming();
        if (!w.share->IsSharing()) state.SkipWithError("the share failed");
        w.Finish();
        state.ResumeTiming();
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_SharePicture)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three steps of a level-complete picture on their own.
void BM_ShareSteps(benchmark::State& state) {
    ShareWorld w;
    if (!w.share) {
        state.SkipWithError("the start-up scene did not reach the main menu");
        return;
    }
    ShareImage& s = *w.share;
    s.ShareLevelComplete(GameManager::Instance->GetLevels()[0]);
    w.Finish();
    // The loop calls the camera directly, so the layout, assets and canvas are switched on by hand
    // and switched off again at the end.
    s.shareLevelCompleteRoot->SetActive(true);
    s.LoadAssets("LEVEL1", engine::Color::white(), true);
    s.shareCanvas->SetEnabled(true);
    engine::RenderTexture target(ShareImage::pictureSize, ShareImage::pictureSize, 24);
    std::string why;
    if (!target.Create(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    s.captureCamera->targetTexture = target.name();
    engine::Texture2D image(ShareImage::pictureSize, ShareImage::pictureSize);
    // Fills both the target and the image once, since the read-back step needs a drawn target and
    // the encode step needs pixels even though neither renders.
    if (!s.captureCamera->Render(&why) || !image.ReadPixels(target, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    SharePicture picture;
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        const int step = static_cast<int>(state.range(0));
        bool ok = true;
        if (step == 0) ok = s.captureCamera->Render(&why) && image.ReadPixels(target, &why); // read-back waits for the draw
        if (step == 1) ok = image.ReadPixels(target, &why);
        if (step == 2) {
            // Copying the pixels into the picture is kept off the clock, so this step times
            // EncodePng alone.
            state.PauseTiming();
            picture.width = image.width();
            picture.height = image.height();
            picture.rgb = image.rgb();
            state.ResumeTiming();
            ok = EncodePng(picture, png, &why);
        }
        if (!ok) state.SkipWithError(why.c_str());
    }
    // The camera refers to the target by name, so the name is dropped before the target goes out
    // of scope.
    s.captureCamera->targetTexture.clear();
    s.shareCanvas->SetEnabled(false);
    s.UnloadAssets();
    static const char* const steps[] = {"render and read-back", "read-back", "PNG encode"};
    state.SetLabel(steps[state.range(0)]);
    if (state.range(0) == 2) state.counters["pngBytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_ShareSteps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
