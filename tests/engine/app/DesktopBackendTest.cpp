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

#ifdef VORLEN_HAVE_SDL2
#include <SDL.h>

#include "XServer.h"

using engine::Application;

namespace {

class DesktopBackendTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
#ifndef __SANITIZE_ADDRESS__
        server = new XServer(200, 600);
#endif
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the GL driver and D-Bus keep memory past exit, which the leak checker reports";
#endif
        if (!*server) GTEST_SKIP() << "no Xvfb";
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        std::string why;
        auto b = engine::DesktopBackend::Open("test", &why);
        ASSERT_NE(b, nullptr) << why;
        backend = b.get();
        Application::Initialize(std::move(b));
        // The server's own events (map, focus, the pointer entering) come first.
        for (int i = 0; i < 3; ++i) {
            SDL_Delay(30);
            Application::RunFrame();
        }
    }
    void TearDown() override {
        Application::Shutdown();
        engine::SceneRuntime::Reset();
        engine::Input::Reset();
        engine::Screen::ResetToDefault();
    }
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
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
    static XServer* server;
    engine::DesktopBackend* backend = nullptr;
};
XServer* DesktopBackendTest::server = nullptr;

} // namespace

TEST_F(DesktopBackendTest, PortraitWindowSetsTheScreen) {
    EXPECT_FALSE(Application::isHeadless());
    EXPECT_EQ(backend->width(), 540);
    EXPECT_EQ(backend->height(), 960);
    EXPECT_EQ(engine::Screen::width, 540);
    EXPECT_EQ(engine::Screen::height, 960);
    EXPECT_TRUE(engine::Input::mouseAsTouch());
}

TEST_F(DesktopBackendTest, FrameShowsTheMainCameraBackground) {
    engine::Scene scene = engine::SceneManager::CreateScene("Cam");
    engine::GameObject* go = engine::GameObject::Create("Main Camera", scene);
    go->tag = "MainCamera";
    auto* cam = go->AddComponent<engine::Camera>();
    cam->backgroundColor = engine::Color(1, 0, 0, 1);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    auto read = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    ASSERT_NE(read, nullptr);
    unsigned char px[4] = {};
    // Read between the clear and the swap.
    Application::AddRenderHook([&] { read(10, 10, 1, 1, 0x1908 /*RGBA*/, 0x1401 /*unsigned byte*/, px); });
    Application::RunFrame();
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);

    cam->backgroundColor = engine::Color(0, 0, 1, 1);
    Application::RunFrame();
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
}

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
    Application::SetFocused(true);
    Application::RunFrame();
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::Escape));
    EXPECT_FALSE(Application::isFocused());
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_FALSE(Application::IsQuitRequested());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    Application::RunFrame();
    EXPECT_TRUE(Application::IsQuitRequested());
}

// The splash and the first frames run before the game sets a target: they keep to the display.
TEST_F(DesktopBackendTest, WithoutATargetFramesKeepToTheDisplayRate) {
    Application::targetFrameRate = -1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i) Application::RunFrame();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 12 * 0.8 / 60) << "Xvfb's swap does not wait and reports no refresh rate above 60 Hz";
}

TEST_F(DesktopBackendTest, TargetFrameRateIsKept) {
    Application::targetFrameRate = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) Application::RunFrame();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Application::targetFrameRate = -1;
    EXPECT_GE(took, 0.25); // six frames at 20 per second, less scheduling slack
    EXPECT_NEAR(engine::Time::unscaledDeltaTime, 0.05, 0.03);
}
#endif

namespace {

struct PacingCase {
    const char* name;
    bool vsyncAsked;
    double learnedFrame; // seconds each of the frames that teach the backend lasted
    int target;
    double period;
};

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
        engine::DesktopBackend::Pacing p;
        p.vsyncAsked = c.vsyncAsked;
        for (int i = 0; i < engine::DesktopBackend::Pacing::kFramesToLearn + 5; ++i) p.Learn(c.learnedFrame);
        EXPECT_NEAR(p.FramePeriod(c.target), c.period, 1e-12) << c.name;
    }
}

} // namespace
