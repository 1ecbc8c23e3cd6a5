#pragma once

namespace engine {

// What a sound device says about a playing sound: where in it the listener is now, and how
// fast that moves (0 while paused or not yet heard).
struct HeardPosition {
    double seconds = 0;
    double rate = 0;
};

// A smooth time that follows a sound's heard position. Each frame it moves on by the frame's
// wall time at the sound's rate, then leans towards what the device reports: errors beyond
// kSnapSeconds are taken at once, smaller ones fade with a half-life of kHalfLifeSeconds; a
// sound that stands still, or starts moving, is taken as it is. It never runs backwards; only
// Reset moves it back (a seek, a restart).
class AudioClock {
public:
    static constexpr double kSnapSeconds = 0.030;
    static constexpr double kHalfLifeSeconds = 0.080;

    // Starts over at the device's reading.
    void Reset(const HeardPosition& heard);
    // One frame of `frameSeconds` wall time; returns the new time. The first call after
    // construction or Reset(...) of an unknown clock takes the reading as it is.
    double Update(double frameSeconds, const HeardPosition& heard);
    double time() const { return m_time; }
    bool started() const { return m_started; }

private:
    double m_time = 0;
    double m_rate = 0;
    bool m_started = false;
};

} // namespace engine
