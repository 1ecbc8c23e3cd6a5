#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Event.h"

namespace engine {

class AppBackend;

// The main loop. One frame:
//  1. the backend pumps outside events into the input queue, the input hooks (scripted input)
//     add theirs, then Input::BeginFrame;
//  2. SceneRuntime::ProcessPendingOperations;
//  3. fixed steps over an accumulator of scaled time (at most maxFixedStepsPerFrame):
//     SceneRuntime::FixedUpdate, then the fixed-step hooks (physics);
//  4. SceneRuntime::Update;  5. post-update hooks (animators, particles);
//  6. SceneRuntime::LateUpdate;  7. render hooks, unless the frame runs unseen;
//  8. SceneRuntime::EndOfFrame;  9. end-frame hooks (storage commits, cloud polls), then the
//     audio device advances by the frame's unscaled time and the backend paces a shown frame.
// Time is advanced at the start of the frame: deltaTime = min(unscaled, maximumDeltaTime) ×
// timeScale. Inside a fixed step, Time::deltaTime reads Time::fixedDeltaTime.
class Application {
public:
    using Hook = std::function<void()>;
    using FixedStepHook = std::function<void(float fixedDeltaTime)>;
    using HookId = std::uint64_t;
    using ResultProvider = std::function<nlohmann::json()>;

    // Frames per second the desktop backend sleeps to; -1 is unlimited. Headless records it
    // but does not wait.
    static inline int targetFrameRate = -1;
    // When positive, the rate the desktop backend keeps to instead of targetFrameRate (timing
    // checks on the command line).
    static inline int frameRateOverride = 0;
    // Guards against the spiral of slow frames: fixed steps beyond this in one frame are dropped.
    static inline int maxFixedStepsPerFrame = 8;
    // Folder of the player's saved data (the command line's --data-dir).
    static inline std::string persistentDataPath;

    // Installs the backend the loop runs on (replacing any previous one) and subscribes the
    // scene trace events. Time is left as it is; call Time::Reset first for a fresh start.
    static void Initialize(std::unique_ptr<AppBackend> backend);
    // Drops the backend, every hook, the result provider and the quit request.
    static void Shutdown();
    static AppBackend* backend();

    static bool isHeadless();
    static bool isFocused();
    // Fired with the new value when the window gains or loses focus.
    static Event<bool>& focusChanged();
    // For backends: reports the focus state; fires focusChanged only on a change.
    static void SetFocused(bool focused);
    // True while the platform has the app in the background (the window minimised or hidden).
    static bool isPaused();
    // Fired with the new value when the platform sends the app to the background or back.
    static Event<bool>& pauseChanged();
    // For backends: reports the paused state; fires pauseChanged only on a change.
    static void SetPaused(bool paused);

    // Ends the loop after the current frame.
    static void Quit();
    static bool IsQuitRequested();

    static HookId AddInputHook(Hook hook);
    static HookId AddFixedStepHook(FixedStepHook hook);
    static HookId AddPostUpdateHook(Hook hook);
    static HookId AddRenderHook(Hook hook);
    static HookId AddEndFrameHook(Hook hook);
    // Returns false when no hook has that id.
    static bool RemoveHook(HookId id);

    // The game's view of the run for the final result line (its "state" field).
    static void SetResultProvider(ResultProvider provider);

    // When set and it gives a value, a frame's unscaled seconds come from it instead of the
    // backend (a replay plays its run's frame times). Not for pacing: the backend still paces.
    using FrameTimeSource = std::function<std::optional<double>()>;
    static void SetFrameTimeSource(FrameTimeSource source);
    // When set and it answers false, the frame runs unseen: nothing is drawn or presented and the
    // backend does not pace it. Asked after LateUpdate. Not for skipping simulation: every step runs.
    using FrameShown = std::function<bool()>;
    static void SetFrameShown(FrameShown shown);
    // The unscaled seconds the current frame was given, exactly as the loop used them.
    static double frameSeconds();
    // Scaled time the fixed steps have not used yet; a replay puts it back where its run began.
    static double fixedStepRemainder();
    static void SetFixedStepRemainder(double seconds);

    // Runs one frame on the installed backend.
    static void RunFrame();

    struct RunLimits {
        std::optional<std::int64_t> frames = std::nullopt; // stop after this many frames
        std::optional<std::string> until = std::nullopt;   // stop after the frame that traced this event or name
    };
    struct RunResult {
        std::int64_t frames = 0;
        double simulatedSeconds = 0; // sum of unscaled frame times
        double wallSeconds = 0;
        std::string reason;          // "frames", "until", "quit" or "error"
        std::string error;           // what a frame threw, for "error"
    };
    // Runs frames until a limit is reached or Quit is called. With `until` it holds the Trace
    // listener for its length.
    static RunResult Run(const RunLimits& limits);
    // The final result line: frames, simulatedSeconds, wallSeconds, scenes, state, reason (and
    // error when a frame threw).
    static nlohmann::json ResultJson(const RunResult& result);
};

} // namespace engine
