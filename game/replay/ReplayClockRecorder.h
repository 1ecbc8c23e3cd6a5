#pragma once
#include <cstdint>

#include "engine/app/Application.h"
#include "game/replay/Replay.h"

// Keeps how a run's time goes, frame by frame, for its replay: each frame's unscaled seconds as
// the loop used them and, where it differs from the frame's scaled time, the run's step (a run
// on a window follows its music). Lives on the installed app loop from Install to Uninstall.
class ReplayClockRecorder {
public:
    ReplayClockRecorder() = default;
    ~ReplayClockRecorder() { Uninstall(); }
    ReplayClockRecorder(const ReplayClockRecorder&) = delete;
    ReplayClockRecorder& operator=(const ReplayClockRecorder&) = delete;

    void Install();
    void Uninstall();
    // The kept clock starts with the frame that runs next (before the session's first frame).
    void BeginWithNextFrame();
    // The kept clock starts with the frame that runs now (called from an input hook): its start
    // is the clock as it stood before the frame began.
    void BeginWithThisFrame();
    bool begun() const { return m_firstFrame >= 0; }
    // The clock kept so far; its last line names the last frame kept, so that it tells how
    // long the run went on.
    ReplayClock clock() const;

private:
    void AfterFrame();
    struct Stand {
        double unscaled = 0, time = 0, remainder = 0;
    };
    Stand Now() const;
    ReplayClock m_clock;
    Stand m_beforeFrame;
    std::int64_t m_firstFrame = -1; // Time::frameCount of the clock's frame 0
    std::int64_t m_lastFrame = -1;  // the clock's last frame kept
    engine::Application::HookId m_hook = 0;
};
