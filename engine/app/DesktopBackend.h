#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "engine/app/AppBackend.h"

namespace engine {

// An SDL2 window (540×960 portrait, resizable) with an OpenGL 3.3 core context. The mouse stands
// in for a finger (press-drag-release is a touch of finger 0), Escape is the back key, window
// focus feeds Application::isFocused and closing the window quits. Each frame is drawn by the
// GL renderer; when it cannot start (one log line says why), a frame is the main camera's
// background colour.
class DesktopBackend final : public AppBackend {
public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 960;

    // Null, with the reason in `error`, when no display can be opened (or SDL2 is missing).
    static std::unique_ptr<DesktopBackend> Open(const std::string& title, std::string* error);
    ~DesktopBackend() override;
    // Shuts SDL down once no part of it (window, sound) is in use any more.
    static void ReleaseSdl();

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Whether frames are drawn by the renderer (not just cleared).
    bool hasRenderer() const;
    // Draws the scene and UI once more at the window's size and writes it as a PNG; false, with
    // the reason in `error`, when it cannot.
    bool WriteScreenshot(const std::string& path, std::string* error);

    bool headless() const override { return false; }
    void PumpEvents() override;
    double NextFrameSeconds() override;
    std::int64_t FrameStartNanos() const override;
    void BeginRender() override;
    void Present() override;
    void EndFrame(int targetFrameRate) override;

    // Frame pacing: with no target (-1) the window keeps to the display's refresh rate. A swap
    // that waits for the display (vsync) paces frames by itself; where it does not (it returns
    // at once, as under Xvfb), the backend sleeps to the target.
    struct Pacing {
        int refreshRate = 60;
        bool vsyncAsked = false;   // the swap interval was accepted
        int measured = 0;          // frames timed to learn whether the swap waits
        int fastFrames = 0;        // of those, frames far shorter than a refresh period
        // Whether the swap is known to wait for the display.
        bool VsyncPaces() const { return vsyncAsked && measured >= kFramesToLearn && fastFrames * 2 < measured; }
        // Records a frame's length (seconds) while learning.
        void Learn(double frameSeconds);
        // Seconds a frame should last for `targetFrameRate`; 0 when vsync paces it alone.
        double FramePeriod(int targetFrameRate) const;
        static constexpr int kFramesToLearn = 30;
    };

private:
    DesktopBackend() = default;
    struct Gl;

    void* m_window = nullptr;  // SDL_Window
    void* m_context = nullptr; // SDL_GLContext
    std::unique_ptr<Gl> m_gl;
    int m_width = kWidth;
    int m_height = kHeight;
    bool m_pressed = false;
    bool m_firstFrame = true;
    Pacing m_pacing;
    std::chrono::steady_clock::time_point m_lastFrame;
    std::chrono::steady_clock::time_point m_frameStart;
};

} // namespace engine
