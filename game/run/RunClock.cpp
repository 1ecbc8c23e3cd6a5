#include "game/run/RunClock.h"

#include "engine/audio/AudioSource.h"

void RunClock::Rebase(const engine::AudioSource* music) {
    m_rebase = true;
    m_rebaseAt = music ? music->time() : 0.0;
}

float RunClock::Step(const engine::AudioSource* music, float frameDelta, float timeScale, std::int64_t nowNanos,
                     double offsetSeconds) {
    engine::HeardPosition heard;
    if (!music || nowNanos == 0 || !music->Heard(nowNanos, &heard)) {
        m_following = false;
        m_lastNanos = nowNanos;
        return frameDelta;
    }
    const double wall = m_lastNanos != 0 && nowNanos > m_lastNanos ? static_cast<double>(nowNanos - m_lastNanos) * 1e-9 : 0.0;
    m_lastNanos = nowNanos;
    m_heard = heard.seconds;
    double clock = 0;
    if (!m_following || m_rebase) {
        // The music may have moved on since it was put where the run stands.
        m_clock.Reset(heard);
        m_picture = m_rebase ? m_rebaseAt : heard.seconds - offsetSeconds;
        m_following = true;
        m_rebase = false;
        clock = m_clock.time();
    } else {
        clock = m_clock.Update(wall, heard);
    }
    const double target = clock - offsetSeconds;
    // A frozen run takes what the music moved meanwhile with its first frame back.
    if (!(timeScale > 0) || target <= m_picture) return 0;
    const double step = target - m_picture;
    m_picture = target;
    return static_cast<float>(step);
}
