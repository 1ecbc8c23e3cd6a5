#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "engine/app/AppBackend.h"

namespace engine {

namespace gl {
class GlRenderer;
}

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
    void BeginRender() override;
    void Present() override;
    void EndFrame(int targetFrameRate) override;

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
    std::chrono::steady_clock::time_point m_lastFrame;
    std::chrono::steady_clock::time_point m_frameStart;
};

} // namespace engine
