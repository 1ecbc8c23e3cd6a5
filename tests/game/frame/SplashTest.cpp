/*
 * Runs the splash scene frame by frame on a simulated clock and checks when each stage happens,
 * from the held animation through the load of the next scene to the removal of the splash itself.
 * The fixture replaces the next scene with a one-object scene and records the frame in which it
 * loads; the tests advance time with Frame() and look at the splash and its animator afterwards.
 * Runtime, clock and launch-screen flag are global, so they are set back before and after each
 * test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/Splash.h"

using engine::GameObject;
using engine::Time;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class SplashTest : public ::testing::Test {
protected:
    std::vector<std::string> logLines;
    int startupLoadedFrame = -1;
    engine::Event<engine::Scene, engine::LoadSceneMode>::Token loadedToken = 0;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        Time::Reset();
        Splash::platformSplashFinished = true;
        engine::Log::SetSink([this](engine::LogLevel l, std::string_view s) {
            if (l >= engine::LogLevel::warning) logLines.emplace_back(s);
        });
        engine::SceneManager::RegisterSceneBuilder("Startup", [](engine::Scene s) { GameObject::Create("Dispatcher", s); });
        // The callback captures this fixture, so TearDown must unsubscribe it by the token before
        // the fixture dies.
        loadedToken = engine::SceneManager::sceneLoaded().Subscribe([this](engine::Scene s, engine::LoadSceneMode) {
            if (s.name() == "Startup") startupLoadedFrame = static_cast<int>(Time::frameCount);
        });
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::RegisterSceneBuilder("Startup", nullptr);
        engine::SceneManager::sceneLoaded().Unsubscribe(loadedToken);
        engine::Log::SetSink(nullptr);
        Splash::platformSplashFinished = true;
        Time::Reset();
    }

    // One frame as the app loop runs it, with animators after the updates.
    static void Frame() {
        Time::frameCount += 1;
        Time::unscaledDeltaTime = kFrame;
        Time::deltaTime = kFrame * Time::timeScale;
        // Queued scene work goes first, so a load asked for in frame 91 completes in frame 92.
        engine::SceneRuntime::ProcessPendingOperations();
        engine::SceneRuntime::FixedUpdate();
        engine::SceneRuntime::Update();
        // Animators advance after Update, so a speed set in frame 62 already moves the intro in
        // that frame, and the state "Done" reached in frame 153 is seen by the splash in frame
        // 154.
        engine::Animator::UpdateAll(Time::deltaTime);
        engine::SceneRuntime::LateUpdate();
        engine::SceneRuntime::EndOfFrame();
    }
};

TEST_F(SplashTest, TimelineFromHeldAnimationToDone) {
    ASSERT_TRUE(engine::SceneManager::LoadScene("Splash").IsValid());
    // A Ref tests false once its object is destroyed, which is how the loop notices that the
    // splash has gone.
    engine::Ref<GameObject> splashObject = GameObject::Find("Splash");
    ASSERT_TRUE(splashObject);
    engine::Ref<Splash> splash = splashObject->GetComponent<Splash>();
    engine::Ref<engine::Animator> animator = splashObject->GetComponent<engine::Animator>();
    ASSERT_TRUE(splash);
    ASSERT_TRUE(animator);
    ASSERT_EQ(splash->splashAnimator.get(), animator.get());

    int firstRunning = -1, loadedBool = -1, doneFrame = -1, gone = -1;
    for (int f = 1; f <= 400 && gone < 0; ++f) {
        Frame();
        if (!splashObject) {
            gone = f;
            break;
        }
        if (firstRunning < 0 && animator->speed == 1) firstRunning = f;
        if (loadedBool < 0 && animator->GetBool("Loaded")) loadedBool = f;
        if (doneFrame < 0 && animator->GetCurrentAnimatorStateInfo(0).IsName("Done")) doneFrame = f;
        // The flag must stay false until the Startup scene has loaded; from frame 92 on nothing is
        // checked here.
        if (f < startupLoadedFrame || startupLoadedFrame < 0) {
            EXPECT_FALSE(splash->loaded) << f;
        }
    }

    // In single precision 60 steps of 1/60 leave 2e-7 of the 1 s delay, so it runs out in
    // frame 61 and the animation starts in frame 62. The intro reaches its loading point
    // (0.5 s, 30 frames) in frame 91; the load finishes in frame 92. Then 0.5 s more
    // (frames 93..122) before "Loaded" in frame 123, and the 0.5 s outro (30 frames) ends
    // in "Done" in frame 153; the splash sees it and goes in frame 154.
    EXPECT_EQ(firstRunning, 62);
    EXPECT_EQ(startupLoadedFrame, 92);
    EXPECT_EQ(loadedBool, 123);
    EXPECT_EQ(doneFrame, 153);
    EXPECT_EQ(gone, doneFrame + 1);
    EXPECT_TRUE(logLines.empty()) << logLines.front();

    EXPECT_FALSE(engine::SceneManager::GetSceneByName("Splash").isLoaded());
    EXPECT_TRUE(engine::SceneManager::GetSceneByName("Startup").isLoaded());
}

TEST_F(SplashTest, HeldWhileTheLaunchScreenShows) {
    Splash::platformSplashFinished = false;
    ASSERT_TRUE(engine::SceneManager::LoadScene("Splash").IsValid());
    GameObject* go = GameObject::Find("Splash");
    ASSERT_NE(go, nullptr);
    auto* splash = go->GetComponent<Splash>();
    auto* animator = go->GetComponent<engine::Animator>();
    // 120 frames are 2 s, twice the delay, so a countdown that ran behind the launch screen would
    // have ended by now.
    for (int f = 0; f < 120; ++f) Frame();
    EXPECT_EQ(animator->speed, 0.0f);
    EXPECT_FLOAT_EQ(splash->delay, 1.0f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Intro"));
    EXPECT_EQ(startupLoadedFrame, -1);

    Splash::platformSplashFinished = true;
    // 61 frames use up the delay and the 62nd starts the animation, as in the timeline above. The
    // splash outlives that by about 90 frames, so the raw pointers stay valid to the end of this
    // test.
    for (int f = 0; f < 62; ++f) Frame();
    EXPECT_EQ(animator->speed, 1.0f);
    EXPECT_LE(splash->delay, 0.0f);
}

} // namespace
