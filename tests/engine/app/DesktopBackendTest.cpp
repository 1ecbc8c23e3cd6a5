/*
 * Checks the desktop backend, from its plain calculations to a real window. The window state text,
 * the point to pixel mapping and the frame pacing are tested as bare values and need no display.
 * The tests built with SDL2 open a window on a private X server: the fixture hands the backend to
 * Application, a test pushes SDL events or calls the backend, RunFrame carries the change through,
 * and the result is read from Input, Screen or Application. Those are shared by the whole process,
 * so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/DesktopBackend.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

namespace {

// Good text must give the listed state and print back as exactly the same text. In the text a sign
// both separates and belongs to the number: "600x800-1920+0" means x = -1920 and y = 0. The third
// field of a state tells whether a place was given; without one x and y stay 0 and ToText leaves
// them out.
TEST(WindowStateTest, TextRoundTripsAndBadTextSaysWhy) {
    using engine::WindowState;
    const struct {
        const char* text;
        bool ok;
        WindowState state; // when ok
        const char* why;   // part of the reason when not
    } cases[] = {
        {"540x960", true, {540, 960, false, 0, 0, false}, ""},
        {"600x800+10+20", true, {600, 800, true, 10, 20, false}, ""},
        {"600x800-1920+0 fullscreen", true, {600, 800, true, -1920, 0, true}, ""},
        {"1024x768 fullscreen", true, {1024, 768, false, 0, 0, true}, ""},
        {"", false, {}, "<width>x<height>"},
        {"wide", false, {}, "<width>x<height>"},
        {"600x", false, {}, "<width>x<height>"},
        {"0x800", false, {}, "between 1 and 100000"},
        {"600x800+10", false, {}, "+<x>+<y>"},
        {"600x800 maximised", false, {}, "unexpected \" maximised\""},
        {"600x800+1+2 fullscreen!", false, {}, "unexpected"},
    };
    for (const auto& c : cases) {
        // These start values differ from the defaults, so a failed parse that had written even
        // part of its result would show in the comparison below.
        WindowState out{1, 2, true, 3, 4, true};
        std::string why;
        EXPECT_EQ(WindowState::FromText(c.text, out, why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.state) << c.text;
            EXPECT_EQ(out.ToText(), c.text);
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
            EXPECT_EQ(out, (WindowState{1, 2, true, 3, 4, true})) << "left alone";
        }
    }
}

// Points are scaled by pixel size over window size, then y is flipped so that 0 is the bottom row.
// With two pixels a point, (100, 900) scales to (200, 1800), and 1920 - 1 - 1800 gives 119. The
// top row therefore maps to the height less one, not to the height.
TEST(WindowStateTest, WindowPointsBecomeScreenPixels) {
    const struct {
        const char* name;
        int x, y, windowWidth, windowHeight, pixelWidth, pixelHeight;
        float sx, sy;
    } cases[] = {
        {"one point is one pixel", 100, 900, 540, 960, 540, 960, 100, 59},
        {"top left", 0, 0, 540, 960, 540, 960, 0, 959},
        {"two pixels a point", 100, 900, 540, 960, 1080, 1920, 200, 119},
        {"one and a half", 10, 0, 540, 960, 810, 1440, 15, 1439},
    };
    for (const auto& c : cases) {
        const engine::Vector2 p =
            engine::DesktopBackend::WindowToScreen(c.x, c.y, c.windowWidth, c.windowHeight, c.pixelWidth, c.pixelHeight);
        EXPECT_FLOAT_EQ(p.x, c.sx) << c.name;
        EXPECT_FLOAT_EQ(p.y, c.sy) << c.name;
    }
}

} // namespace

#ifdef VORLEN_HAVE_SDL2
#include <SDL.h>

#include "XServer.h"

using engine::Application;

namespace {

class DesktopBackendTest : public testing::Test {
protected:
    // One X server serves the whole suite, while each test opens a window of its own on it. Under
    // the address sanitizer none is started and the pointer stays null.
    static void SetUpTestSuite() {
#ifndef __SANITIZE_ADDRESS__
        server = new XServer(200, 600);
#endif
    }
    // Deleting null does nothing, so this also holds when no server was made.
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // The order matters: skip first, then set the environment, clear the engine's shared state,
    // open the window and only then initialise Application with it.
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the GL driver and D-Bus keep memory past exit, which the leak checker reports";
#endif
        // The sanitizer skip above has to return before this line, because server is null in that
        // build. Here the pointer is set, and the object itself tells whether Xvfb runs.
        if (!*server) GTEST_SKIP() << "no Xvfb";
        // SDL chooses its drivers from the environment when it starts, so these must be set before
        // Open. The last argument replaces values already present, which keeps the window off the
        // user's own display and the sound off a real device.
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        std::string why;
        auto b = engine::DesktopBackend::Open("test", &why);
        ASSERT_NE(b, nullptr) << why;
        // The raw pointer is taken before the move, which leaves b empty. Application owns the
        // backend from then on, so tests only borrow it and must not use it after Shutdown.
        backend = b.get();
        Application::Initialize(std::move(b));
        // The server's own events (map, focus, the pointer entering) come first.
        for (int i = 0; i < 3; ++i) {
            SDL_Delay(30);
            Application::RunFrame();
        }
    }
    // GoogleTest calls this even when SetUp skipped or failed, so these calls must also cope with
    // an Application that was never initialised.
    void TearDown() override {
        Application::Shutdown();
        engine::SceneRuntime::Reset();
        engine::Input::Reset();
        engine::Screen::ResetToDefault();
    }
    // SDL copies the event into its queue, where it waits for the next RunFrame. SDL_PushEvent
    // returns 1 when the event was queued, 0 when a filter dropped it and a negative number on
    // error. A failed ASSERT leaves only this helper; the calling test goes on.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Builds a left-button event with y counted from the top, as SDL does. motion and button share
    // storage in the SDL_Event union, so only the one that matches the type is filled.
    static SDL_Event Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        return e;
    }
    // A few frames with a pause: the X server answers moves and resizes in its own time.
    static void frameWait() {
        for (int i = 0; i < 5; ++i) {
            SDL_Delay(20);
            Application::RunFrame();
        }
    }
    static XServer* server;
    engine::DesktopBackend* backend = nullptr;
};
XServer* DesktopBackendTest::server = nullptr;

} // namespace

// No window state has been applied yet, so 540 by 960 is the size the backend opens with by
// itself. Screen must already agree with it after the fixture's first frames.
TEST_F(DesktopBackendTest, PortraitWindowSetsTheScreen) {
    EXPECT_FALSE(Application::isHeadless());
    EXPECT_EQ(backend->width(), 540);
    EXPECT_EQ(backend->height(), 960);
    EXPECT_EQ(engine::Screen::width, 540);
    EXPECT_EQ(engine::Screen::height, 960);
    EXPECT_TRUE(engine::Input::mouseAsTouch());
}

// A scene with nothing but a camera should show just the background colour, so one pixel near the
// corner is enough to judge the frame.
TEST_F(DesktopBackendTest, FrameShowsTheMainCameraBackground) {
    engine::Scene scene = engine::SceneManager::CreateScene("Cam");
    engine::GameObject* go = engine::GameObject::Create("Main Camera", scene);
    go->tag = "MainCamera";
    auto* cam = go->AddComponent<engine::Camera>();
    cam->backgroundColor = engine::Color(1, 0, 0, 1);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    // The function is resolved through SDL at run time, which works only after the backend has set
    // up OpenGL.
    auto read = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    ASSERT_NE(read, nullptr);
    unsigned char px[4] = {};
    // Read between the clear and the swap.
    Application::AddRenderHook([&] { read(10, 10, 1, 1, 0x1908 /*RGBA*/, 0x1401 /*unsigned byte*/, px); });
    Application::RunFrame();
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);

    // The hook is still registered and holds px by reference, so the next frame overwrites the
    // same bytes. Red falling to 0 and blue rising to 255 shows that the colour is read anew for
    // the frame.
    cam->backgroundColor = engine::Color(0, 0, 1, 1);
    Application::RunFrame();
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
}

// Each step is one frame: its events are pushed, then a single RunFrame turns them into the state
// of touch 0. A frame without events leaves the touch in place as Stationary, and a released touch
// is still counted in the frame that reports Ended. It is gone one frame later. For the heights,
// 959 - 900 gives 59 and 959 - 700 gives 259.
TEST_F(DesktopBackendTest, MousePressDragReleaseIsTouchZero) {
    struct Step {
        std::vector<SDL_Event> events;
        int touchCount;
        engine::TouchPhase phase;
        float x, y;
    };
    // SDL's y grows downwards from the top; the engine's from the bottom row (959).
    const Step steps[] = {
        {{Mouse(SDL_MOUSEBUTTONDOWN, 100, 900)}, 1, engine::TouchPhase::Began, 100, 59},
        {{Mouse(SDL_MOUSEMOTION, 120, 800)}, 1, engine::TouchPhase::Moved, 120, 159},
        {{}, 1, engine::TouchPhase::Stationary, 120, 159},
        {{Mouse(SDL_MOUSEBUTTONUP, 130, 700)}, 1, engine::TouchPhase::Ended, 130, 259},
        {{}, 0, engine::TouchPhase::Ended, 0, 0},
    };
    for (const Step& s : steps) {
        for (const SDL_Event& e : s.events) Push(e);
        Application::RunFrame();
        ASSERT_EQ(engine::Input::touchCount(), s.touchCount) << "frame " << engine::Time::frameCount;
        // There is no touch to fetch in this step, so the phase and position in its row are not
        // compared.
        if (s.touchCount == 0) continue;
        const engine::Touch t = engine::Input::GetTouch(0);
        EXPECT_EQ(t.fingerId, 0);
        EXPECT_EQ(t.phase, s.phase) << "frame " << engine::Time::frameCount;
        EXPECT_FLOAT_EQ(t.position.x, s.x);
        EXPECT_FLOAT_EQ(t.position.y, s.y);
    }
}

TEST_F(DesktopBackendTest, EscapeFocusAndClose) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    Push(key);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(focus);
    std::vector<bool> seen;
    Application::focusChanged().Subscribe([&](bool f) { seen.push_back(f); });
    // seen must end up holding a single false. Setting a focus the app already has must therefore
    // not notify, and the focus loss still waiting in the queue is the one change reported.
    Application::SetFocused(true);
    Application::RunFrame();
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::Escape));
    EXPECT_FALSE(Application::isFocused());
    EXPECT_EQ(seen, std::vector<bool>{false});
    // Escape arrives as an ordinary key and asks for no quit; the quit event pushed next does.
    EXPECT_FALSE(Application::IsQuitRequested());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    Application::RunFrame();
    EXPECT_TRUE(Application::IsQuitRequested());
}

// The splash and the first frames run before the game sets a target: they keep to the display.
TEST_F(DesktopBackendTest, WithoutATargetFramesKeepToTheDisplayRate) {
    // A negative target stands for no target at all.
    Application::targetFrameRate = -1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i) Application::RunFrame();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Twelve frames at 60 Hz last 0.2 s; the factor 0.8 lowers the bound to 0.16 s so that timer
    // jitter does not fail the test.
    EXPECT_GE(took, 12 * 0.8 / 60) << "Xvfb's swap does not wait and reports no refresh rate above 60 Hz";
}

// Minimised or hidden sends the app to the background; restored or shown brings it back.
TEST_F(DesktopBackendTest, MinimisingAndHidingPauseTheApp) {
    struct Row {
        Uint8 event;
        bool paused;
    };
    const Row rows[] = {{SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_RESTORED, false},
                        {SDL_WINDOWEVENT_HIDDEN, true},    {SDL_WINDOWEVENT_SHOWN, false}};
    std::vector<bool> seen;
    Application::pauseChanged().Subscribe([&](bool p) { seen.push_back(p); });
    for (const Row& r : rows) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = r.event;
        Push(e);
        Application::RunFrame();
        EXPECT_EQ(Application::isPaused(), r.paused) << static_cast<int>(r.event);
    }
    // Each of the four events changes the state, so each must notify exactly once and in order.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

TEST_F(DesktopBackendTest, TargetFrameRateIsKept) {
    Application::targetFrameRate = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) Application::RunFrame();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The target is a static that the fixture does not reset, so it is put back here for the tests
    // that follow.
    Application::targetFrameRate = -1;
    EXPECT_GE(took, 0.25); // six frames at 20 per second, less scheduling slack
    // One frame at 20 per second is 0.05 s; anything from 0.02 to 0.08 s passes.
    EXPECT_NEAR(engine::Time::unscaledDeltaTime, 0.05, 0.03);
}
// Only the scancode is filled in and the key symbol stays 0, so the mapping has to go by the
// physical position and not by the keyboard layout. Return and the keypad's Enter both lead to the
// same engine key.
TEST_F(DesktopBackendTest, KeysByTheirPlaceOnTheKeyboard) {
    const struct {
        SDL_Scancode scancode;
        engine::KeyCode key;
    } cases[] = {
        {SDL_SCANCODE_LEFT, engine::KeyCode::LeftArrow}, {SDL_SCANCODE_RIGHT, engine::KeyCode::RightArrow},
        {SDL_SCANCODE_UP, engine::KeyCode::UpArrow},     {SDL_SCANCODE_DOWN, engine::KeyCode::DownArrow},
        {SDL_SCANCODE_A, engine::KeyCode::A},            {SDL_SCANCODE_D, engine::KeyCode::D},
        {SDL_SCANCODE_W, engine::KeyCode::W},            {SDL_SCANCODE_S, engine::KeyCode::S},
        {SDL_SCANCODE_SPACE, engine::KeyCode::Space},    {SDL_SCANCODE_RETURN, engine::KeyCode::Return},
        {SDL_SCANCODE_KP_ENTER, engine::KeyCode::Return}, {SDL_SCANCODE_TAB, engine::KeyCode::Tab},
        {SDL_SCANCODE_ESCAPE, engine::KeyCode::Escape},  {SDL_SCANCODE_F11, engine::KeyCode::F11},
        {SDL_SCANCODE_1, engine::KeyCode::Alpha1},       {SDL_SCANCODE_0, engine::KeyCode::Alpha0},
        {SDL_SCANCODE_LSHIFT, engine::KeyCode::LeftShift},
    };
    for (const auto& c : cases) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.keysym.scancode = c.scancode;
        Push(down);
        // The repeat is a copy of the press that differs only in its repeat mark, and both arrive
        // within one frame.
        SDL_Event repeat = down;
        repeat.key.repeat = 1;
        Push(repeat);
        Application::RunFrame();
        EXPECT_TRUE(engine::Input::GetKeyDown(c.key)) << engine::KeyCodeName(c.key);
        // Copying the press keeps its scancode, by which the release must find the same key.
        SDL_Event up = down;
        up.type = SDL_KEYUP;
        Push(up);
        Application::RunFrame();
        EXPECT_TRUE(engine::Input::GetKeyUp(c.key)) << engine::KeyCodeName(c.key);
        EXPECT_FALSE(engine::Input::GetKeyDown(c.key)) << "a held key's repeats are no new presses";
    }
}

// A controller plugged in while the game runs: its buttons and stick are keys at once, and
// unplugging it lets go of what it held.
TEST_F(DesktopBackendTest, GameControllerPluggedInMidGame) {
    // The result is a device index, or negative on failure. The arguments ask for as many axes and
    // buttons as SDL's controller layout has, and for no hats.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* stick = nullptr;
    // SDL_JoystickFromInstanceID finds only joysticks that are open, and the test never opens this
    // one. A non-null result therefore shows that the backend noticed the new device and opened
    // it; it has ten frames to do so.
    for (int i = 0; i < 10 && !stick; ++i) {
        Application::RunFrame();
        stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    }
    ASSERT_NE(stick, nullptr) << "the backend opened the new controller";
    const struct {
        SDL_GameControllerButton button;
        engine::KeyCode key;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, engine::KeyCode::GamepadA},         {SDL_CONTROLLER_BUTTON_B, engine::KeyCode::GamepadB},
        {SDL_CONTROLLER_BUTTON_X, engine::KeyCode::GamepadX},         {SDL_CONTROLLER_BUTTON_Y, engine::KeyCode::GamepadY},
        {SDL_CONTROLLER_BUTTON_START, engine::KeyCode::GamepadStart}, {SDL_CONTROLLER_BUTTON_BACK, engine::KeyCode::GamepadBack},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, engine::KeyCode::GamepadUp},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, engine::KeyCode::GamepadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, engine::KeyCode::GamepadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, engine::KeyCode::GamepadRight},
    };
    // SDL reads a virtual device on its update, which the event pump runs.
    auto frame = [] {
        // Releases and the unplugging are given two frames, while a press is checked after one.
        Application::RunFrame();
        Application::RunFrame();
    };
    for (const auto& b : buttons) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, b.button, 1), 0) << SDL_GetError();
        Application::RunFrame();
        EXPECT_TRUE(engine::Input::GetKey(b.key)) << engine::KeyCodeName(b.key);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, b.button, 0), 0);
        frame();
        EXPECT_FALSE(engine::Input::GetKey(b.key)) << engine::KeyCodeName(b.key);
    }
    // The left stick pushed left stands for the d-pad's left.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768), 0);
    Application::RunFrame();
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::GamepadLeft));
    // Axis values run from -32768 to 32767, so this pushes the stick fully down. The x axis is
    // still fully left, which means both directions are held from here on.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 32767), 0);
    Application::RunFrame();
    EXPECT_TRUE(engine::Input::GetKey(engine::KeyCode::GamepadDown)) << "stick y grows downwards in SDL";
    // Nothing has centred the stick, so the two keys below can only clear because the device went
    // away.
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    frame();
    EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::GamepadLeft)) << "unplugged";
    EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::GamepadDown)) << "unplugged";
}

// While fullscreen, width() follows the real screen, but windowState() goes on giving the windowed
// size and place together with the fullscreen flag. That is what allows the old window to be
// restored.
TEST_F(DesktopBackendTest, FullscreenAndBackKeepTheWindowedSize) {
    const engine::WindowState before = backend->windowState();
    EXPECT_FALSE(before.fullscreen);
    backend->SetFullscreen(true);
    frameWait();
    EXPECT_TRUE(backend->fullscreen());
    EXPECT_EQ(engine::Screen::width, backend->width());
    engine::WindowState during = backend->windowState();
    EXPECT_TRUE(during.fullscreen);
    // With the flag cleared, the remaining fields must equal the state from before the switch.
    during.fullscreen = false;
    EXPECT_EQ(during, before) << "the windowed size and place are kept while fullscreen";
    backend->SetFullscreen(false);
    frameWait();
    EXPECT_FALSE(backend->fullscreen());
    EXPECT_EQ(backend->width(), before.width);
    EXPECT_EQ(backend->height(), before.height);
}

// A state is fitted to the display before it is used. A height of 5000 is cut to the display's
// 1024, and 20 by 30 is raised to 200 by 200. A state that lies off every display, or has no
// place, is centred.
TEST_F(DesktopBackendTest, ARememberedStateIsKeptOnTheDisplays) {
    const struct {
        const char* name;
        engine::WindowState state;
        // The size expected after fitting, which can differ from the one in state.
        int width, height;
        bool centred;
    } cases[] = {
        {"as it was", {400, 600, true, 20, 30, false}, 400, 600, false},
        {"off every display", {400, 600, true, 5000, 5000, false}, 400, 600, true},
        {"taller than the display", {400, 5000, true, 0, 0, false}, 400, 1024, false},
        {"smaller than a window can be", {20, 30, false, 0, 0, false}, 200, 200, true},
    };
    // The rows run one after another on the same window, so each must fully replace what the row
    // before it left.
    for (const auto& c : cases) {
        backend->ApplyWindowState(c.state);
        frameWait();
        const engine::WindowState now = backend->windowState();
        EXPECT_EQ(now.width, c.width) << c.name;
        EXPECT_EQ(now.height, c.height) << c.name;
        EXPECT_EQ(engine::Screen::width, c.width) << c.name;
        EXPECT_EQ(engine::Screen::height, c.height) << c.name;
        if (c.centred) {
            // A window 400 wide lands at (1024 - 400) / 2 = 312, and one 200 wide at 412.
            EXPECT_EQ(now.x, (1024 - c.width) / 2) << c.name;
        } else {
            EXPECT_EQ(now.x, c.state.x) << c.name;
            EXPECT_EQ(now.y, c.state.y) << c.name;
        }
    }
}
#endif

namespace {

// One pacing situation and the period expected for it, in seconds. A period of 0 means that the
// swap already sets the pace and no sleep is wanted; a target of -1 means none is set.
struct PacingCase {
    const char* name;
    bool vsyncAsked;
    double learnedFrame; // seconds each of the frames that teach the backend lasted
    int target;
    double period;
};

// Asking for vsync is not taken as proof that the swap waits; the measured frame times decide.
// Frames of 1 ms show a swap that returns at once, so the backend must sleep itself. Frames of
// 1/60 s show one that waits, and then a sleep is needed only for a target slower than the
// display, such as 30.
TEST(DesktopPacing, SleepsUnlessTheSwapWaitsForTheDisplay) {
    const PacingCase cases[] = {
        {"no vsync: the target", false, 0.001, 30, 1.0 / 30},
        {"no vsync, no target: the display rate", false, 0.001, -1, 1.0 / 60},
        {"vsync that returns at once is no vsync", true, 0.001, 60, 1.0 / 60},
        {"vsync that waits paces alone", true, 1.0 / 60, 60, 0},
        {"vsync that waits, no target", true, 1.0 / 60, -1, 0},
        {"vsync that waits still sleeps to a lower target", true, 1.0 / 60, 30, 1.0 / 30},
    };
    for (const PacingCase& c : cases) {
        // What was learned stays in the object, so each case needs a new one. No display rate is
        // set here, so the 1/60 expected without a target rests on its default.
        engine::DesktopBackend::Pacing p;
        p.vsyncAsked = c.vsyncAsked;
        // Runs past the number of frames needed to decide; the five extra ones must not upset the
        // verdict.
        for (int i = 0; i < engine::DesktopBackend::Pacing::kFramesToLearn + 5; ++i) p.Learn(c.learnedFrame);
        EXPECT_NEAR(p.FramePeriod(c.target), c.period, 1e-12) << c.name;
    }
}

} // namespace
