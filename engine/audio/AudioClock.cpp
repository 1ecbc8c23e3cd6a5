#include "engine/audio/AudioClock.h"

#include <cmath>

namespace engine {

void AudioClock::Reset(const HeardPosition& heard) {
    m_time = heard.seconds;
    m_rate = heard.rate;
    m_started = true;
}

double AudioClock::Update(double frameSeconds, const HeardPosition& heard) {
    if (!m_started) {
        Reset(heard);
        return m_time;
    }
    if (!(frameSeconds > 0) || !std::isfinite(frameSeconds)) frameSeconds = 0;
    // A sound that starts (or resumes) being heard is exact at that moment.
    const bool starts = m_rate <= 0 && heard.rate > 0;
    const double predicted = m_time + frameSeconds * m_rate;
    const double error = heard.seconds - predicted;
    double next = heard.seconds;
    // A sound that stands still is exactly where it says; a moving one is smoothed.
    if (!starts && heard.rate > 0 && std::fabs(error) <= kSnapSeconds)
        next = predicted + error * (1.0 - std::exp2(-frameSeconds / kHalfLifeSeconds));
    if (next > m_time) m_time = next;
    m_rate = heard.rate;
    return m_time;
}

} // namespace engine
