#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "GameWorld.h"

#ifdef VORLEN_HAVE_GL_RENDERER
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "engine/render/gl/OffscreenRenderer.h"
#include "engine/render/gl/PngImage.h"

namespace {

using engine::Application;

// The game brought to a playing run of level 1 as Play and a swipe up would, then a second of it.
bool PlayLevelOne() {
    if (!bench::StartRun(1)) return false;
    for (int i = 0; i < 60; ++i) Application::RunFrame();
    return true;
}

// The same frame of a playing level 1 at 1080×1920 on each quality setting, in one run: the
// low setting's cheap shaders, smaller world and missing effects must show in the cost. With
// llvmpipe on many cores the fixed costs of a frame hide the drawing; LP_NUM_THREADS=1 measures
// the work itself.
void BM_DrawLevelFrameAtQuality(benchmark::State& state) {
    const auto quality = static_cast<GameManager::QualitySetting>(state.range(0));
    bench::World world;
    if (!PlayLevelOne()) {
        state.SkipWithError("level 1 did not start");
        return;
    }
    GameManager::Instance->SetQualitySetting(quality);
    // A frame for the quality switch to reach every material.
    Application::RunFrame();
    std::string why;
    auto offscreen = engine::gl::OffscreenRenderer::Create(&why);
    if (!offscreen) {
        state.SkipWithError(("no offscreen GL context: " + why).c_str());
        return;
    }
    offscreen->renderer().RenderOffscreen(1080, 1920, &why);
    offscreen->renderer().Finish();
    for (auto _ : state) {
        if (!offscreen->renderer().RenderOffscreen(1080, 1920, &why)) state.SkipWithError(why.c_str());
        offscreen->renderer().Finish();
    }
    const auto& s = offscreen->renderer().lastStats();
    state.SetLabel(GameManager::QualityName(quality));
    state.counters["opaque"] = s.opaqueDraws;
    state.counters["transparent"] = s.transparentDraws;
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawLevelFrameAtQuality)
    ->Arg(static_cast<int>(GameManager::QualitySetting::high))
    ->Arg(static_cast<int>(GameManager::QualitySetting::medium))
    ->Arg(static_cast<int>(GameManager::QualitySetting::low))
    ->ArgName("quality")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Drawing one frame of a playing level 1 offscreen (llvmpipe on CI) at the headless screen size
// and at the desktop window's, read back included, against the same frame without the read-back.
void BM_DrawLevelFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool readBack = state.range(2) != 0;
    bench::World world;
    if (!PlayLevelOne()) {
        state.SkipWithError("level 1 did not start");
        return;
    }
    std::string why;
    auto offscreen = engine::gl::OffscreenRenderer::Create(&why);
    if (!offscreen) {
        state.SkipWithError(("no offscreen GL context: " + why).c_str());
        return;
    }
    engine::gl::Image image;
    // The first frame uploads meshes and atlases.
    offscreen->Render(width, height, image, &why);
    for (auto _ : state) {
        if (readBack) {
            if (!offscreen->Render(width, height, image, &why)) state.SkipWithError(why.c_str());
        } else {
            if (!offscreen->renderer().RenderOffscreen(width, height, &why)) state.SkipWithError(why.c_str());
            // Waits for the GPU, as the read-back does, so that both measure the drawing.
            offscreen->renderer().Finish();
        }
    }
    const auto& s = offscreen->renderer().lastStats();
    state.counters["cameras"] = s.cameras;
    state.counters["opaque"] = s.opaqueDraws;
    state.counters["transparent"] = s.transparentDraws;
    state.counters["ui_quads"] = s.uiQuads;
    state.counters["ui_batches"] = s.uiBatches;
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawLevelFrame)
    ->Args({1080, 1920, 1})
    ->Args({1080, 1920, 0})
    ->Args({540, 960, 1})
    ->Args({540, 960, 0})
    ->ArgNames({"w", "h", "readback"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A frame of a playing level 1 at 1080×1920 against the floor of the same context: the frame
// buffer cleared and covered by one flat quad. vs_floor is the frame's time over the floor's,
// each timed in turn with the other (goal: at most 3).
void BM_DrawLevelFrameAgainstFloor(benchmark::State& state) {
    bench::World world;
    if (!PlayLevelOne()) {
        state.SkipWithError("level 1 did not start");
        return;
    }
    std::string why;
    auto offscreen = engine::gl::OffscreenRenderer::Create(&why);
    if (!offscreen) {
        state.SkipWithError(("no offscreen GL context: " + why).c_str());
        return;
    }
    auto& r = offscreen->renderer();
    auto seconds = [&](bool floor) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!(floor ? r.RenderBareOffscreen(1080, 1920, &why) : r.RenderOffscreen(1080, 1920, &why)))
            state.SkipWithError(why.c_str());
        r.Finish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    // The first frame uploads meshes and atlases and compiles the driver's shaders.
    seconds(false);
    seconds(true);
    double frame = 0, floor = 0;
    for (auto _ : state) {
        frame += seconds(false);
        state.PauseTiming();
        floor += seconds(true);
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = floor * 1000.0 / static_cast<double>(state.iterations());
    state.counters["vs_floor"] = floor > 0 ? frame / floor : 0;
    state.counters["opaque"] = r.lastStats().opaqueDraws;
    state.counters["transparent"] = r.lastStats().transparentDraws;
}
BENCHMARK(BM_DrawLevelFrameAgainstFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writing a screenshot: a playing frame of level 1 at the headless screen size, as --screenshot
// writes it, at the fast effort and at libpng's defaults. vs_default is the fast write's time
// over the default one's, timed in turn with it (goal: at most 1/3).
void BM_ScreenshotPngWrite(benchmark::State& state) {
    const auto effort = static_cast<engine::gl::PngEffort>(state.range(0));
    bench::World world;
    if (!PlayLevelOne()) {
        state.SkipWithError("level 1 did not start");
        return;
    }
    std::string why;
    auto offscreen = engine::gl::OffscreenRenderer::Create(&why);
    engine::gl::Image image;
    if (!offscreen || !offscreen->Render(1080, 1920, image, &why)) {
        state.SkipWithError(("no picture: " + why).c_str());
        return;
    }
    const std::string path = "/tmp/vorlen-bench-screenshot-" + std::to_string(::getpid()) + ".png";
    auto seconds = [&](engine::gl::PngEffort e) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!engine::gl::WritePng(path, image, &why, e)) state.SkipWithError(why.c_str());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    double mine = 0, other = 0;
    for (auto _ : state) {
        mine += seconds(effort);
        state.PauseTiming();
        other += seconds(effort == engine::gl::PngEffort::fast ? engine::gl::PngEffort::libpngDefault
                                                               : engine::gl::PngEffort::fast);
        seconds(effort); // the file this row measures, for its size
        state.ResumeTiming();
    }
    std::error_code ec;
    state.counters["kib"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1024.0;
    std::filesystem::remove(path, ec);
    state.counters["vs_other"] = other > 0 ? mine / other : 0;
    state.SetLabel(effort == engine::gl::PngEffort::fast ? "fast" : "libpng default");
}
BENCHMARK(BM_ScreenshotPngWrite)->Arg(0)->Arg(1)->ArgName("effort")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
