#pragma once
#include <cstdint>

namespace engine {

// Frame timing. The app loop writes the read-only values; game code sets timeScale,
// fixedDeltaTime, maximumDeltaTime. Wall-clock time never drives gameplay: a headless run
// uses a fixed simulated frame time so the same input gives the same run.
struct Time {
    static inline float deltaTime = 0;          // scaled, capped by maximumDeltaTime
    static inline float unscaledDeltaTime = 0;  // real (or simulated) frame time
    static inline float timeScale = 1;
    static inline float fixedDeltaTime = 0.02f;
    static inline float fixedUnscaledDeltaTime = 0.02f;
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline double time = 0;              // scaled seconds since start
    static inline double unscaledTime = 0;
    static inline double fixedTime = 0;
    static inline std::int64_t frameCount = 0;
    static inline bool inFixedTimeStep = false;
    // Steady-clock nanoseconds at the start of this frame on a window; 0 headless. Only the
    // audio clock reads it, to ask the sound device where the listener is.
    static inline std::int64_t frameStartNanos = 0;

    static void Reset() {
        deltaTime = unscaledDeltaTime = 0;
        timeScale = 1;
        fixedDeltaTime = fixedUnscaledDeltaTime = 0.02f;
        maximumDeltaTime = 1.0f / 3.0f;
        time = unscaledTime = fixedTime = 0;
        frameCount = 0;
        inFixedTimeStep = false;
        frameStartNanos = 0;
    }
};

} // namespace engine
