#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/app/AppBackend.h"
#include "engine/core/Vector2.h"
#include "engine/input/GamepadKeys.h"

namespace engine {

namespace gl {
class GlRenderer;
}

// Where the window stands and how big it is, kept between launches by the program around the
// engine as one line of text: "<width>x<height>[+<x>+<y>][ fullscreen]". Width and height are
// the window's size when not fullscreen.
struct WindowState {
    int width = 540;
    int height = 960;
    bool positioned = false; // x and y hold a place; otherwise the window is centred
    int x = 0;
    int y = 0;
    bool fullscreen = false;

    std::string ToText() const;
    // False, with `why`, for text that is not such a line (`out` is left alone).
    static bool FromText(std::string_view text, WindowState& out, std::string& why);
    bool operator==(const WindowState&) const = default;
};

// An SDL2 window (540×960 portrait, resizable, high-DPI aware) with an OpenGL 3.3 core context.
// The mouse stands in for a finger (press-drag-release is a touch of finger 0), the keyboard's
// keys and every game controller's buttons are keys (controllers may come and go while it
// runs), Escape is the back key, window focus feeds Application::isFocused and closing the
// window quits. The screen is the window's drawable size in pixels, re-read after every resize.
// Each frame is drawn by the GL renderer; when it cannot start (one log line says why), a frame
// is the main camera's background colour.
class DesktopBackend final : public AppBackend {
public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 960;
    // The smallest window a remembered state opens.
    static constexpr int kMinSize = 200;

    // Null, with the reason in `error`, when no display can be opened (or SDL2 is missing).
    static std::unique_ptr<DesktopBackend> Open(const std::string& title, std::string* error);
    ~DesktopBackend() override;
    // Shuts SDL down once no part of it (window, sound) is in use any more.
    static void ReleaseSdl();

    // The drawable size in pixels (the screen's size).
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Opens the window as `state` says, kept inside the displays there are now: a place off
    // every display is centred instead, a size beyond the display shrinks to it.
    void ApplyWindowState(const WindowState& state);
    // The window's current state (its windowed size and place also while fullscreen).
    WindowState windowState() const;
    void SetFullscreen(bool on);
    bool fullscreen() const;

    // A point of SDL's window coordinates (points, y down) as a screen pixel (y up): the two
    // differ on high-DPI screens, where a point is several pixels.
    static Vector2 WindowToScreen(int x, int y, int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);
    // Whether frames are drawn by the renderer (not just cleared).
    bool hasRenderer() const;
    // The window's renderer, its context current on the main loop; null when frames are only cleared.
    gl::GlRenderer* renderer() const;
    // Puts a text on the system clipboard; false when there is no window system to take it.
    static bool SetClipboardText(const std::string& text);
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

    void ReadSize();
    void OpenController(int deviceIndex);
    void CloseController(int instanceId);
    void RememberWindowedPlace();

    void* m_window = nullptr;  // SDL_Window
    void* m_context = nullptr; // SDL_GLContext
    std::unique_ptr<Gl> m_gl;
    int m_width = kWidth;       // pixels
    int m_height = kHeight;
    int m_pointsWidth = kWidth; // SDL window coordinates
    int m_pointsHeight = kHeight;
    WindowState m_windowed;     // the last size and place while not fullscreen
    bool m_pressed = false;
    bool m_controllers = false; // the game controller subsystem runs
    struct Controller {
        void* handle = nullptr; // SDL_GameController
        GamepadKeys keys;
    };
    std::map<int, Controller> m_pads; // by joystick instance id
    bool m_firstFrame = true;
    Pacing m_pacing;
    std::chrono::steady_clock::time_point m_lastFrame;
    std::chrono::steady_clock::time_point m_frameStart;
};

} // namespace engine
