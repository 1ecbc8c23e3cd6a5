/*
 * Feeds a kept clock to the app loop, which asks NextFrame for each frame's length. Until the
 * start element shows, NextFrame gives no time; then it sets the engine clocks to the kept start
 * and counts frames from 0. The gameplay manager pulls its step through a callback that reads the
 * same m_frame, so times and steps stay on one frame.
 */
#include "game/replay/ReplayClockPlayer.h"

#include "engine/app/Application.h"
#include "engine/core/Time.h"
#include "engine/input/InputScript.h"
#include "engine/ui/ScriptTapResolver.h"
#include "game/run/GameplayManager.h"

ReplayClockPlayer::ReplayClockPlayer(ReplayClock clock, std::string startPath, Probe shown)
    : m_clock(std::move(clock)), m_startPath(std::move(startPath)), m_shown(std::move(shown)) {
    if (!m_shown) m_shown = [](std::string_view path) { return engine::ScriptTapResolver::Shown(path); };
}

std::string ReplayClockPlayer::StartPathOf(const Replay& replay) {
    engine::InputScript script;
    std::string why;
    if (!replay.Script("replay", script, why)) return {};
    for (const engine::ScriptedEvent& e : script.events) {
        if (!e.waitPath.empty()) return e.segment == 0 ? e.waitPath : std::string();
        return {}; // input before any wait counts from the session's start
    }
    return {};
}

void ReplayClockPlayer::Install() {
    Uninstall();
    m_frame = -1;
    m_installed = true;
    engine::Application::SetFrameTimeSource([this] { return NextFrame(); });
}

void ReplayClockPlayer::Uninstall() {
    if (!m_installed) return;
    m_installed = false;
    engine::Application::SetFrameTimeSource(nullptr);
    // The owner is compared, never dereferenced, so a manager that is already gone does no harm
    // here.
    if (GameplayManager* gp = GameplayManager::Instance; gp && gp == m_stepOwner) gp->stepSource = nullptr;
    m_stepOwner = nullptr;
}

// At the start of each frame, before the loop advances time.
std::optional<double> ReplayClockPlayer::NextFrame() {
    if (m_frame < 0) {
        // m_frame stays at -1, so the next call asks again. The call that finds the element shown
        // also answers for frame 0.
        if (!m_startPath.empty() && !m_shown(m_startPath)) return std::nullopt;
        engine::Time::unscaledTime = m_clock.startUnscaled;
        engine::Time::time = m_clock.startTime;
        engine::Application::SetFixedStepRemainder(m_clock.startRemainder);
        m_frame = 0;
    } else {
        ++m_frame;
    }
    // The manager can appear or be replaced while the replay runs; a new one gets the step
    // callback at the next frame start.
    if (GameplayManager* gp = GameplayManager::Instance; gp && gp != m_stepOwner) {
        m_stepOwner = gp;
        gp->stepSource = [this]() -> std::optional<float> { return m_frame >= 0 ? m_clock.StepAt(m_frame) : std::nullopt; };
    }
    return m_clock.SecondsAt(m_frame);
}
