/*
 * Records frame times as a list of changes. Install hooks AfterFrame to the end of each frame,
 * where it notes the clock's stand and, once a Begin method has set frame 0, adds a line if the
 * frame differs from the last one.
 */
#include "game/replay/ReplayClockRecorder.h"

#include <cstring>

#include "engine/core/Time.h"
#include "game/run/GameplayManager.h"

namespace {

// Compares bits, not values, so that even 0 and -0 count as different.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

void ReplayClockRecorder::Install() {
    Uninstall();
    m_beforeFrame = Now();
    m_hook = engine::Application::AddEndFrameHook([this] { AfterFrame(); });
}

void ReplayClockRecorder::Uninstall() {
    if (m_hook) engine::Application::RemoveHook(m_hook);
    m_hook = 0;
}

ReplayClockRecorder::Stand ReplayClockRecorder::Now() const {
    return {engine::Time::unscaledTime, engine::Time::time, engine::Application::fixedStepRemainder()};
}

void ReplayClockRecorder::BeginWithNextFrame() {
    m_beforeFrame = Now();
    m_clock = ReplayClock{};
    m_clock.startUnscaled = m_beforeFrame.unscaled;
    m_clock.startTime = m_beforeFrame.time;
    m_clock.startRemainder = m_beforeFrame.remainder;
    m_firstFrame = engine::Time::frameCount + 1;
    m_lastFrame = -1;
}

ReplayClock ReplayClockRecorder::clock() const {
    ReplayClock c = m_clock;
    // A steady run of 100 frames holds one line, for frame 0; this adds a copy at frame 99 to mark
    // the end. The frames since the last line had no step of their own, so the copy drops it.
    // Recording can go on, since m_clock is unchanged.
    if (!c.frames.empty() && c.frames.back().frame < m_lastFrame) {
        ReplayClock::Change last = c.frames.back();
        last.frame = m_lastFrame;
        last.step.reset();
        c.frames.push_back(last);
    }
    return c;
}

void ReplayClockRecorder::BeginWithThisFrame() {
    m_clock = ReplayClock{};
    m_clock.startUnscaled = m_beforeFrame.unscaled;
    m_clock.startTime = m_beforeFrame.time;
    m_clock.startRemainder = m_beforeFrame.remainder;
    m_firstFrame = engine::Time::frameCount;
    m_lastFrame = -1;
}

void ReplayClockRecorder::AfterFrame() {
    m_beforeFrame = Now();
    // After BeginWithNextFrame the current frame still ends here once, and is skipped.
    if (m_firstFrame < 0 || engine::Time::frameCount < m_firstFrame) return;
    ReplayClock::Change c;
    c.frame = engine::Time::frameCount - m_firstFrame;
    m_lastFrame = c.frame;
    c.seconds = engine::Application::frameSeconds();
    if (const GameplayManager* gp = GameplayManager::Instance; gp && !SameBits(gp->gameplayDeltaTime, engine::Time::deltaTime))
        c.step = gp->gameplayDeltaTime;
    const bool sameAsBefore = !m_clock.frames.empty() && m_clock.frames.back().seconds == c.seconds && !c.step;
    if (!sameAsBefore) m_clock.frames.push_back(c);
}
