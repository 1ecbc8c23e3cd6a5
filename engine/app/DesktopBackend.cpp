/*
 * Runs the game's desktop window on SDL2: it opens the window with an OpenGL 3.3 core context,
 * turns SDL events into engine input, draws or clears the frame and holds the frame rate. Open
 * comes first, and its result owns the window, context, renderer and controllers until the
 * destructor. NextFrameSeconds stamps the frame start that EndFrame sleeps from, and its
 * measurements feed Pacing. The last windowed place, m_windowed, is shared by the fullscreen
 * switch and by reading and applying a WindowState, which also has a text form. Without SDL2, Open
 * fails and the other methods have trivial bodies.
 */
#include "engine/app/DesktopBackend.h"

#include <algorithm>
#include <charconv>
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

#include "engine/audio/sdl/SdlLibrary.h"
#endif

// With the renderer, its EGL code names these leaks along with the driver's.
#if defined(VORLEN_HAVE_SDL2) && defined(__SANITIZE_ADDRESS__) && !defined(VORLEN_HAVE_GL_RENDERER)
// SDL's video start opens D-Bus, whose read buffer lives until exit whatever SDL_Quit does.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace engine {

// Fed by NextFrameSeconds with the length of the frame just ended; the first frame has no length
// and is not passed in.
void DesktopBackend::Pacing::Learn(double frameSeconds) {
    // Both counts stand still after kFramesToLearn frames, so one odd frame later in the run
    // changes nothing. When SDL refused the swap interval there is no wait to look for.
    if (measured >= kFramesToLearn || !vsyncAsked) return;
    ++measured;
    // Half a refresh is the bar: at 60 Hz a frame under about 8.3 ms is too short to have waited
    // for the display, while ordinary jitter around 16.7 ms stays above it.
    if (frameSeconds < 0.5 / refreshRate) ++fastFrames;
}

// Gives the length EndFrame must stretch a frame to, in seconds; 0 means no sleep at all.
double DesktopBackend::Pacing::FramePeriod(int targetFrameRate) const {
    // A target of 0 or less means no target, and the display's rate stands in for it.
    const int rate = targetFrameRate > 0 ? targetFrameRate : refreshRate;
    // Vsync alone holds the refresh rate; a lower target still needs the sleep.
    if (VsyncPaces() && rate >= refreshRate) return 0;
    // With a 60 Hz display, a target of 30 gives 33.3 ms even when vsync paces; a target of 60 or
    // 144 gets here only when it does not.
    return 1.0 / rate;
}

// Writes the form FromText reads, such as "1280x720+100-20 fullscreen". A negative coordinate
// brings its own minus sign from to_string, so only the plus is added by hand; a window with no
// known place has no coordinates in the text.
std::string WindowState::ToText() const {
    std::string s = std::to_string(width) + "x" + std::to_string(height);
    if (positioned) s += (x < 0 ? "" : "+") + std::to_string(x) + (y < 0 ? "" : "+") + std::to_string(y);
    if (fullscreen) s += " fullscreen";
    return s;
}

// Reads the text from left to right into a local copy and hands it to `out` only at the end, so a
// refused text leaves the caller's state untouched and sets just `why`.
bool WindowState::FromText(std::string_view text, WindowState& out, std::string& why) {
    WindowState w;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    // Reads one number at p and moves p past it. With `sign`, a plus or minus must come first: the
    // plus is skipped here because from_chars does not accept one, the minus is left for
    // from_chars to read.
    auto number = [&](int& v, bool sign) {
        if (sign && p < end && *p == '+') ++p;
        else if (sign && (p >= end || *p != '-')) return false;
        auto [q, ec] = std::from_chars(p, end, v);
        // A number too large for an int also ends here, as from_chars reports it through ec.
        if (ec != std::errc() || q == p) return false;
        p = q;
        return true;
    };
    // The end is checked before each character is read, since a string_view need not end in a zero
    // byte. "800x600" passes; "800" and "800 x600" do not.
    if (!number(w.width, false) || p >= end || *p++ != 'x' || !number(w.height, false)) {
        why = "expected <width>x<height>";
        return false;
    }
    // The place is optional, but once a sign follows the size both coordinates must be there:
    // "800x600+10" is refused.
    if (p < end && (*p == '+' || *p == '-')) {
        if (!number(w.x, true) || !number(w.y, true)) {
            why = "expected +<x>+<y> after the size";
            return false;
        }
        w.positioned = true;
    }
    // What is left must be nothing or exactly " fullscreen" with its one space; trailing blanks
    // count as an error.
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    if (rest == " fullscreen") w.fullscreen = true;
    else if (!rest.empty()) {
        why = "unexpected \"" + std::string(rest) + "\" after the size";
        return false;
    }
    // Catches sizes that parse but cannot be used, including "-5x600", whose minus from_chars
    // accepts.
    if (w.width <= 0 || w.height <= 0 || w.width > 100000 || w.height > 100000) {
        why = "the size is not between 1 and 100000 pixels";
        return false;
    }
    out = w;
    return true;
}

// Turns a mouse position, in window points counted from the top, into screen pixels counted from
// the bottom. With an 800x600 window drawn at 1600x1200, the point (10, 0) becomes (20, 1199) and
// (10, 599) becomes (20, 1). A window size of 0 falls back to a scale of 1 rather than dividing by
// zero.
Vector2 DesktopBackend::WindowToScreen(int x, int y, int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
    const float sx = windowWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(windowWidth) : 1.0f;
    const float sy = windowHeight > 0 ? static_cast<float>(pixelHeight) / static_cast<float>(windowHeight) : 1.0f;
    // The pixel under the point's top-left corner; the bottom row is 0.
    return Vector2(static_cast<float>(x) * sx, static_cast<float>(pixelHeight - 1) - static_cast<float>(y) * sy);
}

#ifdef VORLEN_HAVE_SDL2

// The renderer, and the few GL entry points a clear needs when it cannot start; both are
// fetched from the context so nothing links libGL.
struct DesktopBackend::Gl {
    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned int);
    using ViewportFn = void (*)(int, int, int, int);
    // The value OpenGL gives GL_COLOR_BUFFER_BIT.
    static constexpr unsigned int kColorBufferBit = 0x00004000;
    ClearColorFn clearColor = nullptr;
    ClearFn clear = nullptr;
    ViewportFn viewport = nullptr;
#ifdef VORLEN_HAVE_GL_RENDERER
    // Null when the renderer could not start; BeginRender then clears with the functions above.
    std::unique_ptr<gl::GlRenderer> renderer;
#endif
};

namespace {
// Every call below runs once Open has opened SDL.
const SdlCalls& Sdl() { return *LoadedSdl(); }

// Gives SDL's lookup the shape of a plain function, whose address Open passes to the renderer. A
// build without the renderer has no use for it.
[[maybe_unused]] void* SdlProc(const char* name) { return Sdl().SDL_GL_GetProcAddress(name); }

// Keys by their place on the keyboard (a US layout's names), whatever the layout prints on them.
struct ScanKey {
    SDL_Scancode scancode;
    KeyCode key;
};
// Holds the keys that do not lie in one of the runs KeyOfScancode computes. Several places may
// share one key: both Enter keys give Return.
constexpr ScanKey kScanKeys[] = {
    {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace}, {SDL_SCANCODE_TAB, KeyCode::Tab},
    {SDL_SCANCODE_RETURN, KeyCode::Return},       {SDL_SCANCODE_KP_ENTER, KeyCode::Return},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape},       {SDL_SCANCODE_AC_BACK, KeyCode::Escape},
    {SDL_SCANCODE_SPACE, KeyCode::Space},         {SDL_SCANCODE_DELETE, KeyCode::Delete},
    {SDL_SCANCODE_0, KeyCode::Alpha0},            {SDL_SCANCODE_UP, KeyCode::UpArrow},
    {SDL_SCANCODE_DOWN, KeyCode::DownArrow},      {SDL_SCANCODE_RIGHT, KeyCode::RightArrow},
    {SDL_SCANCODE_LEFT, KeyCode::LeftArrow},      {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift},
    {SDL_SCANCODE_RSHIFT, KeyCode::RightShift},   {SDL_SCANCODE_LCTRL, KeyCode::LeftControl},
    {SDL_SCANCODE_RCTRL, KeyCode::RightControl},  {SDL_SCANCODE_LALT, KeyCode::LeftAlt},
    {SDL_SCANCODE_RALT, KeyCode::RightAlt},
};

// Letters, digits and function keys are found by their distance from the start of their run, so A
// to Z, Alpha1 to Alpha9 and F1 to F12 must stay consecutive in KeyCode. SDL_SCANCODE_C, two after
// A, becomes the KeyCode two after A.
KeyCode KeyOfScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sc - SDL_SCANCODE_A));
    // SDL counts 1...9 then 0.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
    for (const ScanKey& k : kScanKeys)
        if (k.scancode == sc) return k.key;
    // PumpEvents drops a key that comes out as None.
    return KeyCode::None;
}

struct PadButton {
    SDL_GameControllerButton button;
    KeyCode key;
};
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, KeyCode::GamepadA},
    {SDL_CONTROLLER_BUTTON_B, KeyCode::GamepadB},
    {SDL_CONTROLLER_BUTTON_X, KeyCode::GamepadX},
    {SDL_CONTROLLER_BUTTON_Y, KeyCode::GamepadY},
    {SDL_CONTROLLER_BUTTON_BACK, KeyCode::GamepadBack},
    {SDL_CONTROLLER_BUTTON_START, KeyCode::GamepadStart},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyCode::GamepadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCode::GamepadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCode::GamepadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyCode::GamepadRight},
};

// Buttons outside the table, such as the shoulder buttons, give None and are ignored by
// PumpEvents.
KeyCode KeyOfPadButton(int button) {
    for (const PadButton& b : kPadButtons)
        if (b.button == button) return b.key;
    return KeyCode::None;
}

// The two halves of a Sint16 differ by one step, so each has its own divisor: 32767 gives exactly
// 1 and -32768 exactly -1, with 0 staying 0.
float AxisValue(Sint16 v) { return v >= 0 ? static_cast<float>(v) / 32767.0f : static_cast<float>(v) / 32768.0f; }
} // namespace

// Shuts SDL down only when no subsystem is running any more, so one that is still open elsewhere
// in the program is not pulled away. Callers quit their own subsystems first. Does nothing when
// SDL was never loaded.
void DesktopBackend::ReleaseSdl() {
    // SDL_Quit also closes the D-Bus connection that the video subsystem opens.
    if (const SdlCalls* sdl = LoadedSdl(); sdl && sdl->SDL_WasInit(SDL_INIT_EVERYTHING) == 0) sdl->SDL_Quit();
}

// Returns null with the reason in `error`, which may be null itself. A missing window, context or
// GL entry point is fatal; missing controllers or a renderer that cannot start only log a warning.
std::unique_ptr<DesktopBackend> DesktopBackend::Open(const std::string& title, std::string* error) {
    std::string unloaded;
    if (!LoadSdl(&unloaded)) {
        if (error) *error = unloaded;
        return nullptr;
    }
    // Reads SDL's last error, so it has to run before any cleanup call that could replace that
    // text. The failures below therefore build their result first and release SDL after.
    auto fail = [&](const std::string& what) -> std::unique_ptr<DesktopBackend> {
        if (error) *error = what + ": " + Sdl().SDL_GetError();
        return nullptr;
    };
    if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        auto r = fail("SDL video"); // a failed init undoes itself
        ReleaseSdl();
        return r;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    std::unique_ptr<DesktopBackend> b(new DesktopBackend());
    SDL_Window* window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // The destructor shuts video down only when m_window is set, so this path has to do it by
    // hand.
    if (!window) {
        auto r = fail("window");
        Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        ReleaseSdl();
        return r;
    }
    b->m_window = window;
    SDL_GLContext context = Sdl().SDL_GL_CreateContext(window);
    if (!context) return fail("OpenGL 3.3 core context"); // the destructor closes the window
    b->m_context = context;
    // A refused swap interval is no failure: vsyncAsked stays false and Learn then counts nothing.
    b->m_pacing.vsyncAsked = Sdl().SDL_GL_SetSwapInterval(1) == 0;
    SDL_DisplayMode mode{};
    // SDL reports a refresh rate of 0 when it does not know it; the rate Pacing starts with is
    // kept then.
    if (Sdl().SDL_GetCurrentDisplayMode(Sdl().SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0)
        b->m_pacing.refreshRate = mode.refresh_rate;

    b->m_gl = std::make_unique<Gl>();
    b->m_gl->clearColor = reinterpret_cast<Gl::ClearColorFn>(Sdl().SDL_GL_GetProcAddress("glClearColor"));
    b->m_gl->clear = reinterpret_cast<Gl::ClearFn>(Sdl().SDL_GL_GetProcAddress("glClear"));
    b->m_gl->viewport = reinterpret_cast<Gl::ViewportFn>(Sdl().SDL_GL_GetProcAddress("glViewport"));
    // Checked even when a renderer will draw, because BeginRender calls these without a test
    // whenever there is none.
    if (!b->m_gl->clearColor || !b->m_gl->clear || !b->m_gl->viewport) return fail("OpenGL entry points");

    b->ReadSize();
    // Gives m_windowed a real size and place from the start, so leaving fullscreen or reading
    // windowState has something to go back to.
    b->RememberWindowedPlace();
    Input::SetMouseAsTouch(true);
    // Controllers are a bonus: without them the keyboard and mouse still play.
    if (Sdl().SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) b->m_controllers = true;
    else Log::Warning(std::string("no game controllers: ") + Sdl().SDL_GetError());
    const std::string size = std::to_string(b->m_width) + "x" + std::to_string(b->m_height);
#ifdef VORLEN_HAVE_GL_RENDERER
    std::string why;
    // A null renderer leaves the window usable; `why` goes to the log and not into `error`.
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

// Takes things down in the reverse order of need: controllers before their subsystem, the renderer
// before the context, the context before the window, and video last. It also cleans up after an
// Open that failed halfway, so each step checks whether its part exists.
DesktopBackend::~DesktopBackend() {
    for (auto& [id, pad] : m_pads) Sdl().SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.handle));
    m_pads.clear();
    if (m_controllers) Sdl().SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
#ifdef VORLEN_HAVE_GL_RENDERER
    // Its GL objects go while the context is still there.
    if (m_gl) m_gl->renderer.reset();
#endif
    if (m_context) Sdl().SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    if (m_window) Sdl().SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
    if (m_window) {
        // Undoes what Open switched on.
        Input::SetMouseAsTouch(false);
        Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        ReleaseSdl();
    }
}

// Keeps two sizes: points, in which SDL gives mouse positions, and pixels, in which the engine
// draws. They differ on high-density displays, and WindowToScreen needs both.
void DesktopBackend::ReadSize() {
    auto* w = static_cast<SDL_Window*>(m_window);
    Sdl().SDL_GetWindowSize(w, &m_pointsWidth, &m_pointsHeight);
    Sdl().SDL_GL_GetDrawableSize(w, &m_width, &m_height);
    // With no usable drawable size, one point is taken as one pixel.
    if (m_width <= 0 || m_height <= 0) {
        m_width = m_pointsWidth;
        m_height = m_pointsHeight;
    }
    Screen::SetResolution(m_width, m_height);
    // The display's density as SDL reports it, again after a move to another display.
    float ddpi = 0;
    if (Sdl().SDL_GetDisplayDPI(Sdl().SDL_GetWindowDisplayIndex(w), &ddpi, nullptr, nullptr) == 0 && ddpi > 0) Screen::dpi = ddpi;
}

// Records the window's size and place only while it is a plain window. A fullscreen or maximised
// one would overwrite the very values that m_windowed keeps for the way back.
void DesktopBackend::RememberWindowedPlace() {
    auto* w = static_cast<SDL_Window*>(m_window);
    if (Sdl().SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)) return;
    Sdl().SDL_GetWindowSize(w, &m_windowed.width, &m_windowed.height);
    Sdl().SDL_GetWindowPosition(w, &m_windowed.x, &m_windowed.y);
    m_windowed.positioned = true;
}

// SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this one test covers
// both modes.
bool DesktopBackend::fullscreen() const {
    return (Sdl().SDL_GetWindowFlags(static_cast<SDL_Window*>(m_window)) & SDL_WINDOW_FULLSCREEN) != 0;
}

void DesktopBackend::SetFullscreen(bool on) {
    if (on == fullscreen()) return;
    // Must come before the switch, as RememberWindowedPlace ignores a fullscreen window.
    if (on) RememberWindowedPlace();
    auto* w = static_cast<SDL_Window*>(m_window);
    if (Sdl().SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("the window cannot ") + (on ? "go fullscreen: " : "leave fullscreen: ") + Sdl().SDL_GetError());
        return;
    }
    // Puts the plain window back where it was: one of 1280x720 at (100, 50) returns to that size
    // and corner.
    if (!on && m_windowed.positioned) {
        Sdl().SDL_SetWindowSize(w, m_windowed.width, m_windowed.height);
        Sdl().SDL_SetWindowPosition(w, m_windowed.x, m_windowed.y);
    }
    // Refreshes the sizes at once, so the next frame need not wait for the size event.
    ReadSize();
}

// While fullscreen, the size and place are still those of the plain window, so a saved state
// restores both.
WindowState DesktopBackend::windowState() const {
    WindowState s = m_windowed;
    s.fullscreen = fullscreen();
    return s;
}

// Restores a saved state on whatever displays are present now: it finds the display the place
// belongs to, fits the size to it, moves the window and goes fullscreen last.
void DesktopBackend::ApplyWindowState(const WindowState& state) {
    auto* w = static_cast<SDL_Window*>(m_window);
    // The size and place below belong to the plain window, so fullscreen is left first.
    Sdl().SDL_SetWindowFullscreen(w, 0);
    // The display under the remembered place, if one is still there.
    int display = -1;
    // A state with no place skips the search and ends up centred, without the log line below.
    const int displays = Sdl().SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays && state.positioned; ++i) {
        SDL_Rect r;
        if (Sdl().SDL_GetDisplayBounds(i, &r) != 0) continue;
        // Its title bar corner must be on the display, or the player could not grab it.
        const SDL_Point corner{state.x + 16, state.y + 16};
        // On a 1920x1080 display at (0, 0), a window at x = -10 tests 6 and is kept; one at x =
        // 1910 tests 1926 and is not. SDL_PointInRect is an inline function of SDL's header, so it
        // needs no loaded entry.
        if (SDL_PointInRect(&corner, &r)) {
            display = i;
            break;
        }
    }
    SDL_Rect usable{0, 0, state.width, state.height};
    // Usable bounds leave out taskbars and the like. If SDL cannot give them, the saved size
    // itself becomes the limit.
    if (Sdl().SDL_GetDisplayUsableBounds(display >= 0 ? display : 0, &usable) != 0) usable = {0, 0, state.width, state.height};
    // A saved 2560x1440 on a display with 1920x1040 usable becomes 1920x1040. kMinSize is applied
    // last and wins over a smaller display.
    const int width = std::max(kMinSize, std::min(state.width, usable.w > 0 ? usable.w : state.width));
    const int height = std::max(kMinSize, std::min(state.height, usable.h > 0 ? usable.h : state.height));
    Sdl().SDL_SetWindowSize(w, width, height);
    if (display >= 0) Sdl().SDL_SetWindowPosition(w, state.x, state.y);
    else Sdl().SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (state.positioned && display < 0) Log::Info("the remembered window place is on no display now: centred");
    ReadSize();
    RememberWindowedPlace();
    // Moves and sizes reach SDL's own record only with the server's answer.
    m_windowed.width = width;
    m_windowed.height = height;
    // A centred window keeps the place RememberWindowedPlace just read, since the saved one is on
    // no display.
    if (display >= 0) {
        m_windowed.x = state.x;
        m_windowed.y = state.y;
    }
    if (state.fullscreen) SetFullscreen(true);
}

// Takes a device index, which SDL may give to another pad later; the instance id stays with a pad
// while it is connected, so m_pads uses that as its key.
void DesktopBackend::OpenController(int deviceIndex) {
    if (!Sdl().SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = Sdl().SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        Log::Warning(std::string("a game controller cannot be opened: ") + Sdl().SDL_GetError());
        return;
    }
    const int id = Sdl().SDL_JoystickInstanceID(Sdl().SDL_GameControllerGetJoystick(pad));
    if (m_pads.count(id)) {
        Sdl().SDL_GameControllerClose(pad); // SDL opened it once more; the first handle stays
        return;
    }
    m_pads[id].handle = pad;
    const char* name = Sdl().SDL_GameControllerName(pad);
    Log::Info(std::string("game controller: ") + (name ? name : "unnamed"));
}

// Takes an instance id, not a device index. An id that was never opened, as for a plain joystick,
// is ignored.
void DesktopBackend::CloseController(int instanceId) {
    auto it = m_pads.find(instanceId);
    if (it == m_pads.end()) return;
    // Has to come before the erase, while the pad still knows which keys it holds down.
    it->second.keys.ReleaseAll();
    Sdl().SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second.handle));
    m_pads.erase(it);
    Log::Info("game controller removed");
}

// Empties SDL's queue, so it should run once per frame before input is read. Mouse positions are
// converted with the sizes ReadSize last stored, which is why a size change in the same queue
// affects the events after it.
void DesktopBackend::PumpEvents() {
    SDL_Event e;
    auto toScreen = [this](int x, int y) { return WindowToScreen(x, y, m_pointsWidth, m_pointsHeight, m_width, m_height); };
    while (Sdl().SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            Application::Quit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: Application::SetFocused(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                Application::SetFocused(false);
                // Keys and buttons let go while another window had the input would stay held.
                for (int k = 1; k < static_cast<int>(KeyCode::GamepadA); ++k)
                    if (Input::GetKey(static_cast<KeyCode>(k))) Input::PushKey(InputEventType::KeyUp, static_cast<KeyCode>(k));
                // The loop above stops before GamepadA; each pad releases its own keys.
                for (auto& [id, pad] : m_pads) pad.keys.ReleaseAll();
                break;
            case SDL_WINDOWEVENT_MINIMIZED: case SDL_WINDOWEVENT_HIDDEN: Application::SetPaused(true); break;
            case SDL_WINDOWEVENT_RESTORED: case SDL_WINDOWEVENT_SHOWN: Application::SetPaused(false); break;
            // SDL sends SIZE_CHANGED for changes made by the program as well as by the player. A
            // move to another display can change the pixel size and density with the points
            // unchanged.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                ReadSize();
                RememberWindowedPlace();
                break;
            case SDL_WINDOWEVENT_MOVED: RememberWindowedPlace(); break;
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
            // A release counts only after a press this window saw, so downs and ups come in pairs.
            if (e.button.button == SDL_BUTTON_LEFT && m_pressed) {
                m_pressed = false;
                Input::PushMouse(InputEventType::MouseUp, 0, toScreen(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            Input::PushMouse(InputEventType::MouseMove, 0, toScreen(e.motion.x, e.motion.y));
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The system repeats a held key; only the first press goes on, so one hold gives one
            // KeyDown.
            if (e.key.repeat) break;
            if (const KeyCode k = KeyOfScancode(e.key.keysym.scancode); k != KeyCode::None)
                Input::PushKey(e.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp, k);
            break;
        // `which` is a device index in this event and an instance id in the controller events
        // below.
        case SDL_CONTROLLERDEVICEADDED: OpenController(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: CloseController(e.cdevice.which); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Events of a pad that is not open are dropped.
            if (auto it = m_pads.find(e.cbutton.which); it != m_pads.end())
                if (const KeyCode k = KeyOfPadButton(e.cbutton.button); k != KeyCode::None)
                    it->second.keys.SetButton(k, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Only the left stick steers. SetStick wants both axes together, so an event from
            // either one reads the two afresh.
            if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) break;
            if (auto it = m_pads.find(e.caxis.which); it != m_pads.end()) {
                auto* pad = static_cast<SDL_GameController*>(it->second.handle);
                // SDL's stick y grows downwards.
                it->second.keys.SetStick(AxisValue(Sdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX)),
                                         -AxisValue(Sdl().SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY)));
            }
            break;
        default: break;
        }
    }
}

// Returns the time since the last call, which includes that frame's swap and sleep. Call it once
// at the start of each frame: EndFrame counts from the moment stored here.
double DesktopBackend::NextFrameSeconds() {
    const auto now = std::chrono::steady_clock::now();
    // The first frame has no predecessor, so it is taken as a sixtieth of a second.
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

// Counted from the steady clock's own epoch, so it compares with other steady-clock times but says
// nothing about the date.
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

// The backend keeps ownership; the pointer is null when the renderer did not start and ends with
// the backend.
gl::GlRenderer* DesktopBackend::renderer() const {
#ifdef VORLEN_HAVE_GL_RENDERER
    return m_gl ? m_gl->renderer.get() : nullptr;
#else
    return nullptr;
#endif
}

// False both when video is not running and when SDL refuses the text.
bool DesktopBackend::SetClipboardText(const std::string& text) {
    return Sdl().SDL_WasInit(SDL_INIT_VIDEO) != 0 && Sdl().SDL_SetClipboardText(text.c_str()) == 0;
}

// Renders a picture at the window's current pixel size. Without a working renderer it tries a
// separate offscreen context, and `error` is filled by whichever step failed.
bool DesktopBackend::WriteScreenshot(const std::string& path, std::string* error) {
#ifdef VORLEN_HAVE_GL_RENDERER
    const int w = m_width, h = m_height;
    if (m_gl && m_gl->renderer) {
        gl::Image image;
        if (!m_gl->renderer->RenderToImage(w, h, image, error)) return false;
        return gl::WritePng(path, image, error);
    }
    // The window's context cannot draw; a context of its own may.
    Sdl().SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), nullptr);
    auto offscreen = gl::OffscreenRenderer::Create(error);
    const bool ok = offscreen && offscreen->RenderToPng(path, w, h, error);
    // The offscreen renderer goes before the window's context is made current again, so its
    // cleanup cannot disturb that context. The switch back happens on failure too, or later frames
    // would have no context to draw in.
    offscreen.reset();
    Sdl().SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), static_cast<SDL_GLContext>(m_context));
    return ok;
#else
    (void)path;
    if (error) *error = "this build has no renderer";
    return false;
#endif
}

// Draws into the back buffer; nothing shows until Present swaps it.
void DesktopBackend::BeginRender() {
    const int w = m_width, h = m_height;
#ifdef VORLEN_HAVE_GL_RENDERER
    if (m_gl->renderer) {
        m_gl->renderer->RenderFrame(w, h);
        return;
    }
#endif
    // With no main camera the window is cleared to black.
    Color c = Color::black();
    if (Camera* cam = Camera::main()) c = cam->backgroundColor;
    m_gl->viewport(0, 0, w, h);
    m_gl->clearColor(c.r, c.g, c.b, 1.0f);
    m_gl->clear(Gl::kColorBufferBit);
}

void DesktopBackend::Present() { Sdl().SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window)); }

// Sleeps out the rest of the frame, counted from its start and not from now: with a target of 30,
// a frame that took 10 ms sleeps about 23 ms.
void DesktopBackend::EndFrame(int targetFrameRate) {
    // While it learns whether the swap waits, frames last no longer than the target either way.
    const double period = m_pacing.FramePeriod(targetFrameRate);
    if (!(period > 0)) return;
    const auto due = m_frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(period));
    // When the work already took longer than the period, this moment has passed and the call
    // returns at once.
    std::this_thread::sleep_until(due);
}

#else

// Empty, but it must be defined: destroying the backend destroys m_gl, which needs the complete
// type.
struct DesktopBackend::Gl {};

// Without SDL2 no backend can be opened, so callers must be ready for null. The bodies below keep
// the same interface with neutral results.
std::unique_ptr<DesktopBackend> DesktopBackend::Open(const std::string&, std::string* error) {
    if (error) *error = "built without SDL2";
    return nullptr;
}
DesktopBackend::~DesktopBackend() = default;
void DesktopBackend::ReleaseSdl() {}
void DesktopBackend::ApplyWindowState(const WindowState&) {}
WindowState DesktopBackend::windowState() const { return {}; }
void DesktopBackend::SetFullscreen(bool) {}
bool DesktopBackend::fullscreen() const { return false; }
void DesktopBackend::PumpEvents() {}
// The same sixtieth of a second the SDL build gives for its first frame.
double DesktopBackend::NextFrameSeconds() { return 1.0 / 60.0; }
std::int64_t DesktopBackend::FrameStartNanos() const { return 0; }
bool DesktopBackend::hasRenderer() const { return false; }
gl::GlRenderer* DesktopBackend::renderer() const { return nullptr; }
bool DesktopBackend::SetClipboardText(const std::string&) { return false; }
bool DesktopBackend::WriteScreenshot(const std::string&, std::string* error) {
    if (error) *error = "built without SDL2";
    return false;
}
void DesktopBackend::BeginRender() {}
void DesktopBackend::Present() {}
void DesktopBackend::EndFrame(int) {}

#endif

} // namespace engine
