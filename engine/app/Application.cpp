/*
 * Runs the program's main loop over one process-wide state object that holds the backend, the hook
 * lists, the focus and pause flags and the fixed-step accumulator. RunFrame carries a frame's
 * seconds through the clock, input, scene updates, fixed steps, drawing, audio and pacing, calling
 * each hook list at its place. Run repeats it until a limit, a quit request or an exception, and
 * ResultJson turns the outcome into the final line. Initialize comes before a run and Shutdown
 * after it; hooks may be added before Initialize, which leaves them in place.
 */
#include "engine/app/Application.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/AppBackend.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

namespace engine {

namespace {

// Fixed steps tolerate this much rounding (a fraction of a step) so that, e.g., six 1/60 s
// frames make five 0.02 s steps.
constexpr double kStepTolerance = 1e-4;

// Shared so that a hook keeps its own state from frame to frame and survives being removed
// (or the list growing) while it runs.
template <typename F> struct HookEntry {
    Application::HookId id;
    std::shared_ptr<F> fn;
};

struct AppState {
    std::unique_ptr<AppBackend> backend;
    bool focused = true;
    bool paused = false;
    bool quitRequested = false;
    // Scaled seconds that fixed steps have not used. It carries over between frames, so a short
    // frame may run no step and a later one catches up.
    double accumulator = 0;
    // Kept as received, before AdvanceTime turns a negative or non-finite value into 0.
    double frameSeconds = 0;
    Application::FrameTimeSource frameTimeSource;
    Application::FrameShown frameShown;
    // One counter serves all five hook lists, so an id names one hook whichever list it is in. Ids
    // start at 1, and Shutdown does not rewind the counter, so an old id cannot match a later
    // hook.
    Application::HookId nextHookId = 0;
    std::vector<HookEntry<Application::Hook>> inputHooks;
    std::vector<HookEntry<Application::FixedStepHook>> fixedHooks;
    std::vector<HookEntry<Application::Hook>> postUpdateHooks;
    std::vector<HookEntry<Application::Hook>> renderHooks;
    std::vector<HookEntry<Application::Hook>> endFrameHooks;
    Application::ResultProvider resultProvider;
    Event<bool> focusChanged;
    Event<bool> pauseChanged;
    Event<Scene, LoadSceneMode>::Token loadedToken = 0;
    Event<Scene>::Token unloadedToken = 0;
    // Tells whether the two tokens above belong to live subscriptions; they mean nothing while
    // this is false.
    bool subscribed = false;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// globals are initialised.
AppState& S() {
    static AppState s;
    return s;
}

// Runs hooks by index: a hook may add another hook, which then runs from the next frame on.
template <typename V, typename... A> void RunHooks(V& hooks, A... args) {
    const std::size_t n = hooks.size();
    // The second bound matters when a hook removes entries during the pass and the list becomes
    // shorter than the count taken at the start.
    for (std::size_t i = 0; i < n && i < hooks.size(); ++i) {
        const auto fn = hooks[i].fn;
        if (fn && *fn) (*fn)(args...);
    }
}

// Spends the frame's scaled time in whole steps. With a step of 0.02 and a cap of 8, an
// accumulator of 0.25 runs 8 steps, leaving 0.09; the fmod below then drops four whole steps and
// keeps 0.01. AdvanceTime must have set Time::deltaTime first.
void FixedSteps() {
    AppState& s = S();
    const double step = Time::fixedDeltaTime;
    // The negated test also catches NaN. With a step of 0 the loop would run to its cap each frame
    // and fmod would yield NaN.
    if (!(step > 0)) return;
    const double slack = step * kStepTolerance;
    s.accumulator += Time::deltaTime;
    int steps = 0;
    const float frameDelta = Time::deltaTime;
    while (s.accumulator + slack >= step && steps < Application::maxFixedStepsPerFrame) {
        s.accumulator -= step;
        ++steps;
        Time::inFixedTimeStep = true;
        Time::deltaTime = Time::fixedDeltaTime;
        // The real time one step stands for: 0.02 at a timeScale of 0.5 is 0.04 unscaled seconds.
        // A scale of 0 or less falls back to the plain step instead of dividing by it.
        Time::fixedUnscaledDeltaTime = Time::timeScale > 0 ? Time::fixedDeltaTime / Time::timeScale : Time::fixedDeltaTime;
        Time::fixedTime += Time::fixedDeltaTime;
        SceneRuntime::FixedUpdate();
        RunHooks(s.fixedHooks, Time::fixedDeltaTime);
        Time::inFixedTimeStep = false;
        // Restored after each step, because Update and LateUpdate read the frame's own delta.
        Time::deltaTime = frameDelta;
    }
    // Whole steps left over after the cap are dropped, the fraction is kept.
    if (s.accumulator + slack >= step) s.accumulator = std::fmod(s.accumulator, step);
    // The tolerance can take a step that is a hair short, which leaves a tiny negative remainder.
    if (s.accumulator < 0) s.accumulator = 0;
}

// Moves both clocks. Given 0.5 s with a maximumDeltaTime of 0.1 and a timeScale of 2, deltaTime
// and the growth of Time::time are 0.2, while unscaledTime grows by the full 0.5.
void AdvanceTime(double unscaled) {
    if (!(unscaled >= 0) || !std::isfinite(unscaled)) unscaled = 0;
    Time::unscaledDeltaTime = static_cast<float>(unscaled);
    const float capped = std::min(Time::unscaledDeltaTime, Time::maximumDeltaTime);
    Time::deltaTime = capped * Time::timeScale;
    Time::unscaledTime += unscaled;
    Time::time += Time::deltaTime;
    ++Time::frameCount;
}

const char* ModeName(LoadSceneMode m) { return m == LoadSceneMode::Additive ? "Additive" : "Single"; }

} // namespace

void Application::Initialize(std::unique_ptr<AppBackend> backend) {
    AppState& s = S();
    s.backend = std::move(backend);
    s.quitRequested = false;
    s.accumulator = 0;
    // Subscribes afresh: SceneRuntime::Reset drops every listener.
    if (s.subscribed) {
        // Needed when Initialize is called twice with no Shutdown between, or the earlier
        // listeners could stay and trace each scene event again.
        SceneManager::sceneLoaded().Unsubscribe(s.loadedToken);
        SceneManager::sceneUnloaded().Unsubscribe(s.unloadedToken);
    }
    s.loadedToken = SceneManager::sceneLoaded().Subscribe([](Scene scene, LoadSceneMode mode) {
        Trace::Emit("sceneLoaded", scene.name(), {{"mode", ModeName(mode)}});
    });
    s.unloadedToken =
        SceneManager::sceneUnloaded().Subscribe([](Scene scene) { Trace::Emit("sceneUnloaded", scene.name()); });
    s.subscribed = true;
}

// Puts the loop's state back to its defaults for another Initialize. Focus and pause are assigned
// directly, so their listeners hear nothing of it.
void Application::Shutdown() {
    AppState& s = S();
    if (s.subscribed) {
        SceneManager::sceneLoaded().Unsubscribe(s.loadedToken);
        SceneManager::sceneUnloaded().Unsubscribe(s.unloadedToken);
        s.subscribed = false;
    }
    s.backend.reset();
    // Only the override is reset here; targetFrameRate, maxFixedStepsPerFrame and
    // persistentDataPath keep their values.
    frameRateOverride = 0;
    s.inputHooks.clear();
    s.fixedHooks.clear();
    s.postUpdateHooks.clear();
    s.renderHooks.clear();
    s.endFrameHooks.clear();
    s.resultProvider = nullptr;
    s.frameTimeSource = nullptr;
    s.frameShown = nullptr;
    s.quitRequested = false;
    s.focused = true;
    s.paused = false;
    s.accumulator = 0;
    s.focusChanged.Clear();
    s.pauseChanged.Clear();
}

AppBackend* Application::backend() { return S().backend.get(); }

// Having no backend counts as headless.
bool Application::isHeadless() { return !S().backend || S().backend->headless(); }
bool Application::isFocused() { return S().focused; }
Event<bool>& Application::focusChanged() { return S().focusChanged; }

void Application::SetFocused(bool focused) {
    AppState& s = S();
    if (s.focused == focused) return;
    // Stored before the event fires, so a listener that calls isFocused sees the new value.
    // SetPaused keeps the same order.
    s.focused = focused;
    if (s.focusChanged.HasSubscribers()) s.focusChanged.Invoke(focused);
}

bool Application::isPaused() { return S().paused; }
Event<bool>& Application::pauseChanged() { return S().pauseChanged; }

void Application::SetPaused(bool paused) {
    AppState& s = S();
    if (s.paused == paused) return;
    s.paused = paused;
    if (s.pauseChanged.HasSubscribers()) s.pauseChanged.Invoke(paused);
}

// Only sets a flag, which Run reads before each frame. A request made before Run therefore ends it
// with no frames, unless Initialize clears it first.
void Application::Quit() { S().quitRequested = true; }
bool Application::IsQuitRequested() { return S().quitRequested; }

Application::HookId Application::AddInputHook(Hook hook) {
    HookId id = ++S().nextHookId;
    S().inputHooks.push_back({id, std::make_shared<decltype(hook)>(std::move(hook))});
    return id;
}
Application::HookId Application::AddFixedStepHook(FixedStepHook hook) {
    HookId id = ++S().nextHookId;
    S().fixedHooks.push_back({id, std::make_shared<decltype(hook)>(std::move(hook))});
    return id;
}
Application::HookId Application::AddPostUpdateHook(Hook hook) {
    HookId id = ++S().nextHookId;
    S().postUpdateHooks.push_back({id, std::make_shared<decltype(hook)>(std::move(hook))});
    return id;
}
Application::HookId Application::AddRenderHook(Hook hook) {
    HookId id = ++S().nextHookId;
    S().renderHooks.push_back({id, std::make_shared<decltype(hook)>(std::move(hook))});
    return id;
}
Application::HookId Application::AddEndFrameHook(Hook hook) {
    HookId id = ++S().nextHookId;
    S().endFrameHooks.push_back({id, std::make_shared<decltype(hook)>(std::move(hook))});
    return id;
}

bool Application::RemoveHook(HookId id) {
    AppState& s = S();
    // Erases from one list and says whether anything went. The chain below stops at the first list
    // that held the id, which is enough because ids are not shared between lists.
    auto drop = [id](auto& v) { return std::erase_if(v, [id](const auto& e) { return e.id == id; }) > 0; };
    return drop(s.inputHooks) || drop(s.fixedHooks) || drop(s.postUpdateHooks) || drop(s.renderHooks) || drop(s.endFrameHooks);
}

void Application::SetResultProvider(ResultProvider provider) { S().resultProvider = std::move(provider); }

void Application::SetFrameTimeSource(FrameTimeSource source) { S().frameTimeSource = std::move(source); }
void Application::SetFrameShown(FrameShown shown) { S().frameShown = std::move(shown); }
double Application::frameSeconds() { return S().frameSeconds; }
double Application::fixedStepRemainder() { return S().accumulator; }
// A negative or non-finite remainder becomes 0, so NaN cannot get into the step comparisons.
void Application::SetFixedStepRemainder(double seconds) { S().accumulator = seconds >= 0 && std::isfinite(seconds) ? seconds : 0; }

void Application::RunFrame() {
    AppState& s = S();
    // This raw pointer is used until the end of the frame, so the backend must not be replaced or
    // shut down from a hook or scene code. With no backend the frame still runs, on 0 seconds
    // unless a time source gives some.
    AppBackend* b = s.backend.get();
    // Asked even when a time source then overrides the answer.
    double frameSeconds = b ? b->NextFrameSeconds() : 0.0;
    if (s.frameTimeSource)
        if (const std::optional<double> given = s.frameTimeSource()) frameSeconds = *given;
    s.frameSeconds = frameSeconds;
    AdvanceTime(frameSeconds);
    Time::frameStartNanos = b ? b->FrameStartNanos() : 0;

    if (b) b->PumpEvents();
    RunHooks(s.inputHooks);
    Input::BeginFrame();

    SceneRuntime::ProcessPendingOperations();
    FixedSteps();
    SceneRuntime::Update();
    RunHooks(s.postUpdateHooks);
    SceneRuntime::LateUpdate();
    // Asked once per frame; the same answer decides both drawing and pacing, so an unseen frame
    // goes by without waiting.
    const bool shown = !s.frameShown || s.frameShown();
    if (shown) {
        if (b) b->BeginRender();
        RunHooks(s.renderHooks);
        if (b) b->Present();
    }
    SceneRuntime::EndOfFrame();
    RunHooks(s.endFrameHooks);
    // Headless, this keeps audio time in step with the simulated frames.
    Audio::Advance(frameSeconds);
    if (b && shown) b->EndFrame(frameRateOverride > 0 ? frameRateOverride : targetFrameRate);
}

Application::RunResult Application::Run(const RunLimits& limits) {
    AppState& s = S();
    RunResult r;
    bool untilHit = false;
    if (limits.until) {
        const std::string wanted = *limits.until;
        // The listener holds a reference to the local untilHit, so it has to be removed before
        // this method returns. Exceptions from a frame are caught below, so the removal is reached
        // then too.
        Trace::SetListener([&untilHit, wanted](const nlohmann::json& j) {
            auto is = [&](const char* key) {
                auto it = j.find(key);
                return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == wanted;
            };
            if (is("name") || is("event")) untilHit = true;
        });
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const double simStart = Time::unscaledTime;
    for (;;) {
        if (s.quitRequested) {
            r.reason = "quit";
            break;
        }
        // Checked before the frame, so a limit of 0 runs nothing.
        if (limits.frames && r.frames >= *limits.frames) {
            r.reason = "frames";
            break;
        }
        try {
            RunFrame();
        } catch (const std::exception& e) {
            // A frame that throws ends the run; what was saved stays saved.
            r.error = e.what();
        } catch (...) {
            r.error = "unknown exception";
        }
        if (!r.error.empty()) {
            // The frame that threw counts as well.
            ++r.frames;
            r.reason = "error";
            // An exception inside a fixed step skips the line in FixedSteps that clears this flag.
            Time::inFixedTimeStep = false;
            break;
        }
        ++r.frames;
        // Looked at only once the frame is complete, so the traced frame runs to its end. If it is
        // also the last allowed frame, or asked to quit, the reason is still "until".
        if (untilHit) {
            r.reason = "until";
            break;
        }
    }
    if (limits.until) Trace::SetListener(nullptr);
    r.simulatedSeconds = Time::unscaledTime - simStart;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return r;
}

// Lists only the scenes that are loaded now. "state" is null without a provider, and becomes an
// object with an "error" text when the provider throws a standard exception, so the rest of the
// line still comes out.
nlohmann::json Application::ResultJson(const RunResult& result) {
    nlohmann::json scenes = nlohmann::json::array();
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        Scene sc = SceneManager::GetSceneAt(i);
        if (sc.isLoaded()) scenes.push_back(sc.name());
    }
    nlohmann::json state = nullptr;
    if (S().resultProvider) {
        try {
            state = S().resultProvider();
        } catch (const std::exception& e) {
            state = {{"error", e.what()}};
        }
    }
    nlohmann::json j = {{"frames", result.frames},
                        {"simulatedSeconds", result.simulatedSeconds},
                        {"wallSeconds", result.wallSeconds},
                        {"scenes", scenes},
                        {"state", state},
                        {"reason", result.reason}};
    if (!result.error.empty()) j["error"] = result.error;
    return j;
}

} // namespace engine
