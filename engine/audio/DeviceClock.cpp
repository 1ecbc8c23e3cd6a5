#include "engine/audio/DeviceClock.h"

#include <algorithm>

namespace engine {

std::int64_t DeviceClock::Stamp(std::int64_t nowNanos, std::int64_t frame) {
    const std::int64_t base = nowNanos - FramesToNanos(frame);
    // A callback that follows the last one at once refills a buffer that ran low: it says when
    // there was room, not when its frames play, so it leaves the estimate alone.
    const bool refill = m_count > 0 && frame > m_lastFrame && nowNanos - m_lastNanos < FramesToNanos(frame - m_lastFrame) / 4;
    m_lastNanos = nowNanos;
    m_lastFrame = frame;
    if (refill) return m_estimate + FramesToNanos(frame) + m_latency;
    // Callbacks that all come late for a while mean the device itself fell behind (it ran dry
    // and waited for data): start over from them rather than wait for the window to turn.
    // A device that ran dry for longer than a tooth of the cadence is followed sooner: a callback
    // that was only held up is followed by quick ones that catch up, a dry device is not.
    m_late = m_count > 0 && base > m_estimate + kShiftNanos ? m_late + 1 : 0;
    m_far = m_count > 0 && base > m_estimate + kFarNanos ? m_far + 1 : 0;
    if (m_late >= kShiftCallbacks || m_far >= kFarCallbacks) {
        m_count = 0;
        m_next = 0;
        m_late = 0;
        m_far = 0;
    }
    m_base[static_cast<std::size_t>(m_next)] = base;
    m_next = (m_next + 1) % kWindow;
    if (m_count < kWindow) ++m_count;
    std::copy_n(m_base.begin(), m_count, m_scratch.begin());
    // The first tenth: late callbacks are common, and some servers run them in a sawtooth of
    // several milliseconds (PulseAudio through SDL: three or four short gaps, then a long one),
    // of which only the low teeth are on time.
    const auto q = m_scratch.begin() + m_count / 10;
    std::nth_element(m_scratch.begin(), q, m_scratch.begin() + m_count);
    m_estimate = *q;
    return m_estimate + FramesToNanos(frame) + m_latency;
}

} // namespace engine
