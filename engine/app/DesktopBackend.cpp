#include "engine/app/DesktopBackend.h"

#include <thread>

#include "engine/app/Application.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"

#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/OffscreenRenderer.h"
#include "engine/render/gl/PngImage.h"
#endif

#ifdef VORLEN_HAVE_SDL2
#include <SDL.h>
#endif

// With the renderer, its EGL code names these leaks along with the driver's.
#if defined(VORLEN_HAVE_SDL2) && defined(__SANITIZE_ADDRESS__) && !defined(VORLEN_HAVE_GL_RENDERER)
// SDL's video start opens D-Bus, whose read buffer lives until exit whatever SDL_Quit does.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace engine {

void DesktopBackend::Pacing::Learn(double frameSeconds) {
    if (measured >= kFramesToLearn || !vsyncAsked) return;
    ++measured;
    if (frameSeconds < 0.5 / refreshRate) ++fastFrames;
}

double DesktopBackend::Pacing::FramePeriod(int targetFrameRate) const {
    const int rate = targetFrameRate > 0 ? targetFrameRate : refreshRate;
    // Vsync alone holds the refresh rate; a lower target still needs the sleep.
    if (VsyncPaces() && rate >= refreshRate) return 0;
    return 1.0 / rate;
}

#ifdef VORLEN_HAVE_SDL2

// The renderer, and the few GL entry points a clear needs when it cannot start; both are
// fetched from the context so nothing links libGL.
struct DesktopBackend::Gl {
    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned int);
    using ViewportFn = void (*)(int, int, int, int);
    static constexpr unsigned int kColorBufferBit = 0x00004000;
    ClearColorFn clearColor = nullptr;
    ClearFn clear = nullptr;
    ViewportFn viewport = nullptr;
#ifdef VORLEN_HAVE_GL_RENDERER
    std::unique_ptr<gl::GlRenderer> renderer;
#endif
};

namespace {
[[maybe_unused]] void* SdlProc(const char* name) { return SDL_GL_GetProcAddress(name); }
} // namespace

void DesktopBackend::ReleaseSdl() {
    // SDL_Quit also closes the D-Bus connection that the video subsystem opens.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

std::unique_ptr<DesktopBackend> DesktopBackend::Open(const std::string& title, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<DesktopBackend> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        auto r = fail("SDL video"); // a failed init undoes itself
        ReleaseSdl();
        return r;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    std::unique_ptr<DesktopBackend> b(new DesktopBackend());
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) {
        auto r = fail("window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        ReleaseSdl();
        return r;
    }
    b->m_window = window;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return fail("OpenGL 3.3 core context"); // the destructor closes the window
    b->m_context = context;
    b->m_pacing.vsyncAsked = SDL_GL_SetSwapInterval(1) == 0;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0)
        b->m_pacing.refreshRate = mode.refresh_rate;

    b->m_gl = std::make_unique<Gl>();
    b->m_gl->clearColor = reinterpret_cast<Gl::ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    b->m_gl->clear = reinterpret_cast<Gl::ClearFn>(SDL_GL_GetProcAddress("glClear"));
    b->m_gl->viewport = reinterpret_cast<Gl::ViewportFn>(SDL_GL_GetProcAddress("glViewport"));
    if (!b->m_gl->clearColor || !b->m_gl->clear || !b->m_gl->viewport) return fail("OpenGL entry points");

    SDL_GetWindowSize(window, &b->m_width, &b->m_height);
    Screen::SetResolution(b->m_width, b->m_height);
    float ddpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0) Screen::dpi = ddpi;
    Input::SetMouseAsTouch(true);
    const std::string size = std::to_string(b->m_width) + "x" + std::to_string(b->m_height);
#ifdef VORLEN_HAVE_GL_RENDERER
    std::string why;
    b->m_gl->renderer = gl::GlRenderer::Create(&SdlProc, &why);
    if (b->m_gl->renderer)
        Log::Info("window " + size + ": drawing with OpenGL on " + b->m_gl->renderer->deviceName());
    else
        Log::Warning("window " + size + ": the renderer cannot start (" + why +
                     "), frames show the main camera's clear colour only");
#else
    Log::Info("window " + size + ": this build has no renderer, frames show the main camera's clear colour only");
#endif
    Audio::OpenOutputDevice();
    return b;
}

DesktopBackend::~DesktopBackend() {
#ifdef VORLEN_HAVE_GL_RENDERER
    // Its GL objects go while the context is still there.
    if (m_gl) m_gl->renderer.reset();
#endif
    if (m_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    if (m_window) SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
    if (m_window) {
        Input::SetMouseAsTouch(false);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        ReleaseSdl();
    }
}

void DesktopBackend::PumpEvents() {
    SDL_Event e;
    // SDL's y grows downwards; the engine's screen origin is bottom-left.
    auto toScreen = [this](int x, int y) { return Vector2(static_cast<float>(x), static_cast<float>(m_height - 1 - y)); };
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            Application::Quit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: Application::SetFocused(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: Application::SetFocused(false); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                m_width = e.window.data1;
                m_height = e.window.data2;
                Screen::SetResolution(m_width, m_height);
                break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                m_pressed = true;
                Input::PushMouse(InputEventType::MouseDown, 0, toScreen(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && m_pressed) {
                m_pressed = false;
                Input::PushMouse(InputEventType::MouseUp, 0, toScreen(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            Input::PushMouse(InputEventType::MouseMove, 0, toScreen(e.motion.x, e.motion.y));
            break;
        case SDL_KEYDOWN:
            if (!e.key.repeat && e.key.keysym.sym == SDLK_ESCAPE) Input::PushKey(InputEventType::KeyDown, KeyCode::Escape);
            break;
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_ESCAPE) Input::PushKey(InputEventType::KeyUp, KeyCode::Escape);
            break;
        default: break;
        }
    }
}

double DesktopBackend::NextFrameSeconds() {
    const auto now = std::chrono::steady_clock::now();
    double seconds = 1.0 / 60.0; // nothing measured yet
    if (!m_firstFrame) {
        seconds = std::chrono::duration<double>(now - m_lastFrame).count();
        m_pacing.Learn(seconds);
    }
    m_firstFrame = false;
    m_lastFrame = now;
    m_frameStart = now;
    return seconds;
}

std::int64_t DesktopBackend::FrameStartNanos() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(m_frameStart.time_since_epoch()).count();
}

bool DesktopBackend::hasRenderer() const {
#ifdef VORLEN_HAVE_GL_RENDERER
    return m_gl && m_gl->renderer;
#else
    return false;
#endif
}

bool DesktopBackend::WriteScreenshot(const std::string& path, std::string* error) {
#ifdef VORLEN_HAVE_GL_RENDERER
    int w = m_width, h = m_height;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
    if (m_gl && m_gl->renderer) {
        gl::Image image;
        if (!m_gl->renderer->RenderToImage(w, h, image, error)) return false;
        return gl::WritePng(path, image, error);
    }
    // The window's context cannot draw; a context of its own may.
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
    auto offscreen = gl::OffscreenRenderer::Create(error);
    const bool ok = offscreen && offscreen->RenderToPng(path, w, h, error);
    offscreen.reset();
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), static_cast<SDL_GLContext>(m_context));
    return ok;
#else
    (void)path;
    if (error) *error = "this build has no renderer";
    return false;
#endif
}

void DesktopBackend::BeginRender() {
    int w = m_width, h = m_height;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
#ifdef VORLEN_HAVE_GL_RENDERER
    if (m_gl->renderer) {
        m_gl->renderer->RenderFrame(w, h);
        return;
    }
#endif
    Color c = Color::black();
    if (Camera* cam = Camera::main()) c = cam->backgroundColor;
    m_gl->viewport(0, 0, w, h);
    m_gl->clearColor(c.r, c.g, c.b, 1.0f);
    m_gl->clear(Gl::kColorBufferBit);
}

void DesktopBackend::Present() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window)); }

void DesktopBackend::EndFrame(int targetFrameRate) {
    // While it learns whether the swap waits, frames last no longer than the target either way.
    const double period = m_pacing.FramePeriod(targetFrameRate);
    if (!(period > 0)) return;
    const auto due = m_frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(period));
    std::this_thread::sleep_until(due);
}

#else

struct DesktopBackend::Gl {};

std::unique_ptr<DesktopBackend> DesktopBackend::Open(const std::string&, std::string* error) {
    if (error) *error = "built without SDL2";
    return nullptr;
}
DesktopBackend::~DesktopBackend() = default;
void DesktopBackend::ReleaseSdl() {}
void DesktopBackend::PumpEvents() {}
double DesktopBackend::NextFrameSeconds() { return 1.0 / 60.0; }
std::int64_t DesktopBackend::FrameStartNanos() const { return 0; }
bool DesktopBackend::hasRenderer() const { return false; }
bool DesktopBackend::WriteScreenshot(const std::string&, std::string* error) {
    if (error) *error = "built without SDL2";
    return false;
}
void DesktopBackend::BeginRender() {}
void DesktopBackend::Present() {}
void DesktopBackend::EndFrame(int) {}

#endif

} // namespace engine
