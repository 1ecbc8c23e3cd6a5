#pragma once
#include <cstdint>

#include "engine/audio/AudioClock.h"

namespace engine {
class AudioSource;
}

// The run's time step. Headless, and whenever no level music is heard on a sound device, it is
// the frame's scaled time. While the level's music plays on a device it is how far the music
// moved for the listener, so the run stays on the beat through frame hitches and device
// jitter; the player's audio offset shifts the picture by that much.
class RunClock {
public:
    // This frame's step. `music` may be null; `nowNanos` is the frame's steady-clock start (0
    // when time is simulated).
    float Step(const engine::AudioSource* music, float frameDelta, float timeScale, std::int64_t nowNanos,
               double offsetSeconds);
    // The music was moved (start, checkpoint, restart) and the run stands where the music
    // stands now: the next step starts from there without a jump.
    void Rebase(const engine::AudioSource* music);
    // Whether the last step followed the music.
    bool following() const { return m_following; }
    // The music time the picture shows (meaningful while following).
    double pictureSeconds() const { return m_picture; }
    // The music time the device last reported for the listener, before smoothing.
    double heardSeconds() const { return m_heard; }

private:
    engine::AudioClock m_clock;
    bool m_following = false;
    bool m_rebase = true;
    double m_rebaseAt = 0;
    double m_picture = 0;
    double m_heard = 0;
    std::int64_t m_lastNanos = 0;
};
