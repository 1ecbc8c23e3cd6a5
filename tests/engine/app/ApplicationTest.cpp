/*
 * Steps the application through frames of chosen length and checks the order of the frame's
 * stages, its clocks, its hooks and the ways a run can end. A backend made from a list supplies
 * the frame times, so results do not depend on the real clock. The backend, a recording behaviour
 * and the hooks write to one log, which shows their order against each other. Application, clock
 * and scene state is static, so the fixture resets it around each test, and the table tests also
 * do so between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/AppBackend.h"
#include "engine/app/Application.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using engine::Application;
using engine::Time;

namespace {

// Points at the running fixture's log and is null between tests, when notes are dropped.
std::vector<std::string>* g_log = nullptr;
void Note(const std::string& s) {
    if (g_log) g_log->push_back(s);
}

// Frame times are given per frame; the last one repeats.
class ScriptedBackend final : public engine::AppBackend {
public:
    explicit ScriptedBackend(std::vector<double> frames) : m_frames(std::move(frames)) {}
    bool headless() const override { return true; }
    void PumpEvents() override { Note("pump"); }
    // The index stops at the last entry: for {2.0, 1.0 / 60} three calls read entries 0, 1 and 1.
    // The list needs at least one entry, since size() - 1 would wrap round for an empty one.
    double NextFrameSeconds() override {
        const double s = m_frames[std::min(m_next, m_frames.size() - 1)];
        ++m_next;
        return s;
    }
    void BeginRender() override { Note("beginRender"); }
    void Present() override { Note("present"); }
    void EndFrame(int) override { Note("endFrame"); }

private:
    std::vector<double> m_frames;
    std::size_t m_next = 0;
};

class Recorder : public engine::Behaviour {
public:
    int fixedSteps = 0;
    int updates = 0;
    // The two flags start at the good answer and can only change to the bad one, so a single wrong
    // call during the run stays visible at the end.
    bool sawFixedFlagInFixed = true;
    bool sawFixedFlagOutside = false;
    float fixedDelta = -1;
    // The first frame has frameCount 1, so -1 matches no frame and leaves these three triggers
    // off.
    int destroyOnFrame = -1;
    int quitOnFrame = -1;
    int throwOnFrame = -1;

    void Start() override { Note("Start"); }
    void FixedUpdate() override {
        ++fixedSteps;
        sawFixedFlagInFixed = sawFixedFlagInFixed && Time::inFixedTimeStep;
        fixedDelta = Time::deltaTime;
        Note("FixedUpdate");
    }
    // Counts and notes come before the quit and the throw, so the frame that ends a run is still
    // recorded.
    void Update() override {
        ++updates;
        sawFixedFlagOutside = sawFixedFlagOutside || Time::inFixedTimeStep;
        Note("Update");
        if (Time::frameCount == quitOnFrame) Application::Quit();
        if (Time::frameCount == throwOnFrame) throw std::runtime_error("broken update");
    }
    void LateUpdate() override {
        Note("LateUpdate");
        if (Time::frameCount == destroyOnFrame) Object::Destroy(gameObject());
    }
    void OnDestroy() override { Note("OnDestroy"); }
};

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        engine::SceneRuntime::Reset();
        Time::Reset();
        // This cap is static and some cases change it, so it is put back here for the next one.
        Application::maxFixedStepsPerFrame = 8;
        g_log = &log;
    }
    // The log is detached last, so OnDestroy calls made while the scenes are torn down still reach
    // a live vector.
    void TearDown() override {
        Application::Shutdown();
        engine::SceneRuntime::Reset();
        Time::Reset();
        g_log = nullptr;
    }
    // Sets up the application with the given frame times and a scene holding one recorder. The
    // pointer belongs to the scene, so it must not be used after TearDown or after the object is
    // destroyed.
    Recorder* Start(std::vector<double> frames) {
        Application::Initialize(std::make_unique<ScriptedBackend>(std::move(frames)));
        engine::Scene scene = engine::SceneManager::CreateScene("AppTest");
        return engine::GameObject::Create("recorder", scene)->AddComponent<Recorder>();
    }
    std::vector<std::string> log;
};

} // namespace

TEST_F(ApplicationTest, OneFrameRunsTheStepsInOrder) {
    Recorder* r = Start({0.02});
    Application::AddInputHook([] { Note("input"); });
    Application::AddFixedStepHook([](float dt) { Note("fixedHook " + std::to_string(dt)); });
    Application::AddPostUpdateHook([] { Note("postUpdate"); });
    Application::AddRenderHook([] { Note("render"); });
    Application::AddEndFrameHook([] { Note("endHook"); });
    r->destroyOnFrame = 2;
    Application::RunFrame();
    Application::RunFrame();
    // Each 0.02 s frame holds exactly one fixed step here. The list stops at present because what
    // follows differs between the two frames.
    const std::vector<std::string> frame = {"pump", "input", "FixedUpdate", "fixedHook 0.020000", "Update", "postUpdate",
                                            "LateUpdate", "beginRender", "render", "present"};
    std::vector<std::string> want = {"pump", "input", "Start"};
    // Skipping two entries drops the pump and input already listed, so Start stands between input
    // and the first FixedUpdate.
    want.insert(want.end(), frame.begin() + 2, frame.end());
    want.insert(want.end(), {"endHook", "endFrame"});
    want.insert(want.end(), frame.begin(), frame.end());
    // Destruction runs at the end of the frame, before the end-frame hooks.
    want.insert(want.end(), {"OnDestroy", "endHook", "endFrame"});
    EXPECT_EQ(log, want);
}

// A frame run unseen keeps every step of the simulation and only leaves out the drawing and
// the pacing; the answer is asked after LateUpdate.
TEST_F(ApplicationTest, AFrameRunUnseenDrawsNothing) {
    Recorder* r = Start({0.02});
    Application::AddRenderHook([] { Note("render"); });
    Application::AddEndFrameHook([] { Note("endHook"); });
    Application::RunFrame();
    // The first frame contains Start; clearing the log leaves only what an ordinary frame does.
    log.clear();
    Application::SetFrameShown([] {
        Note("shown?");
        return false;
    });
    Application::RunFrame();
    // The backend's endFrame is left out along with the drawing, while the end-frame hooks still
    // run.
    EXPECT_EQ(log, (std::vector<std::string>{"pump", "FixedUpdate", "Update", "LateUpdate", "shown?", "endHook"}));
    EXPECT_EQ(r->updates, 2);
    EXPECT_NEAR(Time::unscaledTime, 0.04, 1e-9);
    log.clear();
    // A null function brings back the default, in which each frame is drawn.
    Application::SetFrameShown(nullptr);
    Application::RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"pump", "FixedUpdate", "Update", "LateUpdate", "beginRender", "render", "present",
                                             "endHook", "endFrame"}));
}

TEST_F(ApplicationTest, FixedStepsPerFrame) {
    struct Case {
        const char* name;
        std::vector<double> frames;
        float fixedDeltaTime;
        float timeScale;
        int cap;
        std::vector<int> stepsPerFrame;
    };
    // Time left over after the whole steps carries into the next frame. At half speed k frames
    // hold floor(5k/12) steps, so the first step comes in frame 3. In the long frame, 1/3 s gives
    // 16 steps and leaves about 0.0133 s; adding 1/60 s makes 0.03 s, enough for one more step.
    const Case cases[] = {
        // 1/60 s frames, 0.02 s steps: k frames hold floor(5k/6) steps.
        {"60fps", {1.0 / 60}, 0.02f, 1, 8, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}},
        // 1/30 s frames: floor(5k/3) steps.
        {"30fps", {1.0 / 30}, 0.02f, 1, 8, {1, 2, 2, 1, 2, 2}},
        {"double speed", {1.0 / 60}, 0.02f, 2, 8, {1, 2, 2, 1, 2, 2}},
        {"half speed", {1.0 / 60}, 0.02f, 0.5f, 8, {0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
        {"paused", {1.0 / 60}, 0.02f, 0, 8, {0, 0, 0, 0, 0, 0}},
        {"0.1 s frames", {0.1}, 0.02f, 1, 8, {5, 5, 5}},
        {"whole steps", {0.05}, 0.01f, 1, 8, {5, 5, 5, 5}},
        {"fine steps, capped", {0.01}, 0.001f, 1, 8, {8, 8, 8}},
        // 0.3 s is 15 steps: the cap keeps 4, the rest is dropped, so a fast frame after
        // slow ones does not catch up.
        {"capped", {0.3, 0.3, 1.0 / 60}, 0.02f, 1, 4, {4, 4, 0}},
        // maximumDeltaTime (1/3 s) bounds a 2 s frame to 16 whole steps.
        {"long frame", {2.0, 1.0 / 60}, 0.02f, 1, 100, {16, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftover step time, clock settings and hooks would otherwise pass from one case to the
        // next, so each case gets a complete teardown and setup.
        TearDown();
        SetUp();
        Recorder* r = Start(c.frames);
        Time::fixedDeltaTime = c.fixedDeltaTime;
        Time::timeScale = c.timeScale;
        Application::maxFixedStepsPerFrame = c.cap;
        std::vector<int> got;
        // The length of the expected list also decides how many frames are run.
        for (std::size_t i = 0; i < c.stepsPerFrame.size(); ++i) {
            const int before = r->fixedSteps;
            Application::RunFrame();
            got.push_back(r->fixedSteps - before);
        }
        EXPECT_EQ(got, c.stepsPerFrame);
        // Update runs once a frame, whether the frame held no fixed step or several.
        EXPECT_EQ(r->updates, static_cast<int>(c.stepsPerFrame.size()));
    }
}

TEST_F(ApplicationTest, InsideAFixedStepDeltaTimeIsTheFixedStep) {
    Recorder* r = Start({0.05});
    Time::fixedDeltaTime = 0.01f;
    Application::RunFrame();
    EXPECT_EQ(r->fixedSteps, 5);
    EXPECT_FLOAT_EQ(r->fixedDelta, 0.01f);
    EXPECT_TRUE(r->sawFixedFlagInFixed);
    EXPECT_FALSE(r->sawFixedFlagOutside);
    EXPECT_FALSE(Time::inFixedTimeStep);
    // The fixed steps put their own length in deltaTime; by the end of the frame it holds the
    // frame's 0.05 s again.
    EXPECT_FLOAT_EQ(Time::deltaTime, 0.05f);
    EXPECT_NEAR(Time::fixedTime, 0.05, 1e-6);
}

TEST_F(ApplicationTest, TimeFields) {
    struct Case {
        const char* name;
        double frame;
        float timeScale;
        float maximumDeltaTime;
        int frames;
        float deltaTime, unscaledDeltaTime;
        double time, unscaledTime;
    };
    // The cap applies before the scale: a 0.5 s frame capped to 0.1 and doubled gives 0.2, so four
    // frames make 0.8. The unscaled clock ignores both and reaches 2.0.
    const Case cases[] = {
        {"plain", 0.02, 1, 1.0f / 3, 10, 0.02f, 0.02f, 0.2, 0.2},
        {"frozen", 0.02, 0, 1.0f / 3, 10, 0, 0.02f, 0, 0.2},
        {"slow motion", 0.02, 0.5f, 1.0f / 3, 10, 0.01f, 0.02f, 0.1, 0.2},
        {"capped", 0.5, 1, 0.1f, 4, 0.1f, 0.5f, 0.4, 2.0},
        {"capped and scaled", 0.5, 2, 0.1f, 4, 0.2f, 0.5f, 0.8, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Recorder* r = Start({c.frame});
        Time::timeScale = c.timeScale;
        Time::maximumDeltaTime = c.maximumDeltaTime;
        for (int i = 0; i < c.frames; ++i) Application::RunFrame();
        EXPECT_EQ(Time::frameCount, c.frames);
        EXPECT_EQ(r->updates, c.frames);
        EXPECT_FLOAT_EQ(Time::deltaTime, c.deltaTime);
        EXPECT_FLOAT_EQ(Time::unscaledDeltaTime, c.unscaledDeltaTime);
        EXPECT_NEAR(Time::time, c.time, 1e-5);
        EXPECT_NEAR(Time::unscaledTime, c.unscaledTime, 1e-5);
    }
}

TEST_F(ApplicationTest, RemovedHookNoLongerRuns) {
    Start({0.02});
    int a = 0, b = 0;
    auto ida = Application::AddPostUpdateHook([&] { ++a; });
    Application::AddPostUpdateHook([&] { ++b; });
    Application::RunFrame();
    EXPECT_TRUE(Application::RemoveHook(ida));
    // An id works once; removing it again reports false and leaves the other hook in place.
    EXPECT_FALSE(Application::RemoveHook(ida));
    Application::RunFrame();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

// A hook's own captured state lives from one frame to the next, at every step of the frame.
TEST_F(ApplicationTest, HooksKeepTheirStateAcrossFrames) {
    Start({0.02});
    std::vector<int> seen[5];
    // The counter lives inside the lambda, so calling a fresh copy of the hook each frame would
    // give 1, 1, 1 in place of 1, 2, 3.
    Application::AddInputHook([n = 0, &seen]() mutable { seen[0].push_back(++n); });
    // At 0.02 s a frame there is one fixed step per frame, so this hook also counts to 3.
    Application::AddFixedStepHook([n = 0, &seen](float) mutable { seen[1].push_back(++n); });
    Application::AddPostUpdateHook([n = 0, &seen]() mutable { seen[2].push_back(++n); });
    Application::AddRenderHook([n = 0, &seen]() mutable { seen[3].push_back(++n); });
    Application::AddEndFrameHook([n = 0, &seen]() mutable { seen[4].push_back(++n); });
    for (int f = 0; f < 3; ++f) Application::RunFrame();
    for (const auto& s : seen) EXPECT_EQ(s, (std::vector<int>{1, 2, 3}));
}

// A hook that removes itself while it runs finishes its call safely and is gone next frame.
TEST_F(ApplicationTest, AHookMayRemoveItselfWhileRunning) {
    Start({0.02});
    int calls = 0;
    Application::HookId id = 0;
    // The id is captured by reference because it is assigned only after the lambda has been built.
    // The 64-character string gives the hook a capture with contents that can be checked after the
    // removal.
    id = Application::AddEndFrameHook([&, keep = std::string(64, 'x')] {
        ++calls;
        Application::RemoveHook(id);
        EXPECT_EQ(keep.size(), 64u);  // the capture is still alive after removal
    });
    Application::RunFrame();
    Application::RunFrame();
    EXPECT_EQ(calls, 1);
}

TEST_F(ApplicationTest, RunStopsForFramesQuitAndUntil) {
    Recorder* r = Start({1.0 / 60});
    auto res = Application::Run({.frames = 5});
    EXPECT_EQ(res.frames, 5);
    EXPECT_EQ(res.reason, "frames");
    EXPECT_NEAR(res.simulatedSeconds, 5.0 / 60, 1e-6);

    r->quitOnFrame = 8;
    res = Application::Run({.frames = 100});
    EXPECT_EQ(res.reason, "quit");
    // A run counts its own frames while frameCount goes on from the run before: frames 6, 7 and 8
    // make 3. The frame that asks to quit is included.
    EXPECT_EQ(res.frames, 3);
    EXPECT_EQ(Time::frameCount, 8);
}

TEST_F(ApplicationTest, AFrameThatThrowsEndsTheRun) {
    Recorder* r = Start({1.0 / 60});
    r->throwOnFrame = 3;
    auto res = Application::Run({.frames = 10});
    EXPECT_EQ(res.reason, "error");
    EXPECT_EQ(res.error, "broken update");
    // The frame that threw is counted, and the exception ends up in the result without leaving
    // Run.
    EXPECT_EQ(res.frames, 3);
    EXPECT_EQ(Application::ResultJson(res)["error"], "broken update");
    // The application can still run after an error, and a later result has no error key, so the
    // key's presence alone marks a failed run.
    EXPECT_FALSE(Application::ResultJson(Application::Run({.frames = 1})).contains("error"));
}

TEST_F(ApplicationTest, UntilStopsAfterTheFrameOfTheEvent) {
    Start({1.0 / 60});
    engine::SceneManager::RegisterSceneBuilder("AppTestLoaded", [](engine::Scene) {});
    // The event is emitted in the middle of frame 3, and that frame is still completed and counted
    // before the run stops.
    Application::AddPostUpdateHook([] {
        if (Time::frameCount == 3) engine::Trace::Emit("state", "playing");
    });
    auto res = Application::Run({.frames = 50, .until = "playing"});
    EXPECT_EQ(res.reason, "until");
    EXPECT_EQ(res.frames, 3);

    // The event kind matches too: a scene load reported as "sceneLoaded".
    ASSERT_NE(engine::SceneManager::LoadSceneAsync("AppTestLoaded", engine::LoadSceneMode::Additive), nullptr);
    res = Application::Run({.frames = 50, .until = "sceneLoaded"});
    EXPECT_EQ(res.reason, "until");
    // Only an upper bound, because the load is asynchronous and the test does not fix the frame in
    // which it finishes.
    EXPECT_LE(res.frames, 3);
    EXPECT_TRUE(engine::SceneManager::GetSceneByName("AppTestLoaded").isLoaded());

    // No event matches this word, so the frame limit ends the run.
    res = Application::Run({.frames = 4, .until = "never"});
    EXPECT_EQ(res.reason, "frames");
    EXPECT_EQ(res.frames, 4);
}

TEST_F(ApplicationTest, SceneEventsAreTraced) {
    Start({1.0 / 60});
    engine::SceneManager::RegisterSceneBuilder("AppTestTraced", [](engine::Scene) {});
    std::vector<nlohmann::json> seen;
    engine::Trace::SetListener([&](const nlohmann::json& j) { seen.push_back(j); });
    engine::SceneManager::LoadSceneAsync("AppTestTraced", engine::LoadSceneMode::Additive);
    // Loading and unloading are asynchronous, so each is given three frames to finish and emit its
    // event.
    for (int i = 0; i < 3; ++i) Application::RunFrame();
    engine::SceneManager::UnloadSceneAsync("AppTestTraced");
    for (int i = 0; i < 3; ++i) Application::RunFrame();
    // The listener holds a reference to the local vector, so it must be cleared before the test
    // ends.
    engine::Trace::SetListener(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["event"], "sceneLoaded");
    EXPECT_EQ(seen[0]["name"], "AppTestTraced");
    EXPECT_EQ(seen[0]["mode"], "Additive");
    EXPECT_EQ(seen[1]["event"], "sceneUnloaded");
    EXPECT_EQ(seen[1]["name"], "AppTestTraced");
    EXPECT_LT(seen[0]["frame"].get<int>(), seen[1]["frame"].get<int>());
}

TEST_F(ApplicationTest, ResultLine) {
    Start({0.5});
    Application::SetResultProvider([] { return nlohmann::json{{"run", "playing"}}; });
    auto res = Application::Run({.frames = 2});
    const nlohmann::json j = Application::ResultJson(res);
    EXPECT_EQ(j["frames"], 2);
    // Two frames of 0.5 s add up to 1.0 although each is longer than the 1/3 s cap on deltaTime,
    // so the result counts uncapped time.
    EXPECT_DOUBLE_EQ(j["simulatedSeconds"].get<double>(), 1.0);
    EXPECT_GE(j["wallSeconds"].get<double>(), 0.0);
    EXPECT_EQ(j["scenes"], nlohmann::json::array({"AppTest"}));
    EXPECT_EQ(j["state"], (nlohmann::json{{"run", "playing"}}));
    EXPECT_EQ(j["reason"], "frames");

    // A provider that throws gives an error state, not a crash.
    Application::SetResultProvider([]() -> nlohmann::json { throw std::runtime_error("no run"); });
    // The provider is called when the JSON is built, not during the run, which is why the same
    // result now gives a different state.
    EXPECT_EQ(Application::ResultJson(res)["state"]["error"], "no run");
}

TEST_F(ApplicationTest, FocusChangesAreReportedOnce) {
    Start({0.02});
    std::vector<bool> seen;
    Application::focusChanged().Subscribe([&](bool f) { seen.push_back(f); });
    EXPECT_TRUE(Application::isFocused());
    Application::SetFocused(false);
    Application::SetFocused(false);
    Application::SetFocused(true);
    // Focus starts as true, and the repeated false causes no second event, so three calls give two
    // entries.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(ApplicationTest, BackgroundChangesAreReportedOnce) {
    Start({0.02});
    std::vector<bool> seen;
    Application::pauseChanged().Subscribe([&](bool p) { seen.push_back(p); });
    EXPECT_FALSE(Application::isPaused());
    Application::SetPaused(true);
    Application::SetPaused(true);
    EXPECT_TRUE(Application::isPaused());
    Application::SetPaused(false);
    // The same rule with the opposite start: not paused at first, so the first event is true.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}
