/*
 * Plays a sign-in that takes polled time, with progress reports held back while it runs.
 * Authenticate starts the countdown or joins one already running, and Poll ends it, answers the
 * waiting callbacks and then replays the held reports through ReportProgress. A report made while
 * signed out and not signing in fails at once.
 */
#include "platform/fake/FakeGameService.h"

#include <algorithm>
#include <cmath>

void FakeGameService::Authenticate(Completion done) {
    ++authenticateCalls;
    if (m_signedIn) {
        if (done) done(true);
        return;
    }
    if (done) m_waiters.push_back(std::move(done));
    if (!m_signingIn) {
        m_signingIn = true;
        m_left = signInDelay;
    }
}

void FakeGameService::SignOut() {
    ++signOutCalls;
    std::vector<Completion> waiters;
    waiters.swap(m_waiters);
    m_queued.clear();
    m_signingIn = false;
    m_signedIn = false;
    for (Completion& w : waiters) w(false);
}

void FakeGameService::ReportProgress(const std::string& id, double percent, Completion done) {
    // NaN is turned away here because clamp cannot bring it into 0 to 100.
    if (id.empty() || std::isnan(percent)) {
        if (done) done(false);
        return;
    }
    Report r{id, std::clamp(percent, 0.0, 100.0)};
    if (m_signingIn) {
        m_queued.emplace_back(r, std::move(done));
        return;
    }
    if (!m_signedIn) {
        if (done) done(false);
        return;
    }
    reports.push_back(r);
    GameServiceAchievement& a = achievements[id];
    a.id = id;
    // Progress never falls: 60 followed by 40 stays at 60, while `reports` keeps both.
    a.percent = std::max(a.percent, r.percent);
    a.unlocked = a.unlocked || a.percent >= 100.0;
    if (done) done(true);
}

std::vector<GameServiceAchievement> FakeGameService::Achievements() const {
    std::vector<GameServiceAchievement> out;
    if (!m_signedIn) return out;
    for (const auto& [id, a] : achievements) out.push_back(a);
    return out;
}

void FakeGameService::Poll(float unscaledDeltaTime) {
    if (!m_signingIn) return;
    m_left -= unscaledDeltaTime;
    if (m_left > 0) return;
    m_signingIn = false;
    m_signedIn = signInSucceeds;
    // The lists are emptied before any callback runs, so a callback may call Authenticate or
    // ReportProgress without disturbing these loops.
    std::vector<Completion> waiters;
    waiters.swap(m_waiters);
    auto queued = std::move(m_queued);
    m_queued.clear();
    for (Completion& w : waiters) w(m_signedIn);
    for (auto& [r, done] : queued) ReportProgress(r.id, r.percent, std::move(done));
}
