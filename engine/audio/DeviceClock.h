#pragma once
#include <array>
#include <cstdint>

namespace engine {

// When a device's blocks reach the listener, from its count of frames rather than the moments
// its callbacks run. A callback can run late (the audio thread woke late) or early (the device
// had room for several blocks), but the frames play at the device's steady rate: the callback
// time less the frames handed over so far is nearly constant, and its lowest tenth over the
// last kWindow callbacks drops the stragglers; callbacks that come at once after another
// (refilling a buffer that ran low) say nothing of when frames play and are left out; a run
// of late ones is a device that fell behind, and is followed at once. Audio thread; never
// allocates.
class DeviceClock {
public:
    static constexpr int kWindow = 64;
    static constexpr std::int64_t kShiftNanos = 2000000; // later than this ...
    static constexpr int kShiftCallbacks = 8;            // ... this many times running: a shift
    static constexpr std::int64_t kFarNanos = 8000000;   // later than any sawtooth tooth ...
    static constexpr int kFarCallbacks = 3;              // ... this many times running: a shift

    DeviceClock(int sampleRate, std::int64_t latencyNanos) : m_rate(sampleRate), m_latency(latencyNanos) {}
    // The callback at steady-clock `nowNanos` hands over the frames from `frame` on (a count since
    // the device opened); returns when that frame reaches the listener.
    std::int64_t Stamp(std::int64_t nowNanos, std::int64_t frame);

private:
    std::int64_t FramesToNanos(std::int64_t frames) const { return frames * 1000000000 / m_rate; }
    int m_rate;
    std::int64_t m_latency;
    std::array<std::int64_t, kWindow> m_base{};
    std::array<std::int64_t, kWindow> m_scratch{};
    int m_count = 0;
    int m_next = 0;
    int m_late = 0;
    int m_far = 0;
    std::int64_t m_lastNanos = 0;
    std::int64_t m_lastFrame = 0;
    std::int64_t m_estimate = 0;
};

} // namespace engine
