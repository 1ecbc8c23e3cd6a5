#include "engine/audio/DeviceClock.h"

#include <algorithm>

namespace engine {

std::int64_t DeviceClock::Stamp(std::int64_t nowNanos, std::int64_t frame) {
    m_base[static_cast<std::size_t>(m_next)] = nowNanos - FramesToNanos(frame);
    m_next = (m_next + 1) % kWindow;
    if (m_count < kWindow) ++m_count;
    std::copy_n(m_base.begin(), m_count, m_scratch.begin());
    // The first quarter: late callbacks are common, early ones only come in a burst when the
    // device's buffer was empty (the start, an underrun).
    const auto q = m_scratch.begin() + m_count / 4;
    std::nth_element(m_scratch.begin(), q, m_scratch.begin() + m_count);
    return *q + FramesToNanos(frame) + m_latency;
}

} // namespace engine
