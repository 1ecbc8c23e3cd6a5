#pragma once
#include <cstdint>

namespace engine {

// What the main loop needs from the outside world: events, frame time, presenting, pacing.
class AppBackend {
public:
    virtual ~AppBackend() = default;

    virtual bool headless() const = 0;
    // Moves this frame's outside events (touches, keys, focus, quit) into the engine.
    virtual void PumpEvents() = 0;
    // Unscaled seconds of the frame that starts now.
    virtual double NextFrameSeconds() = 0;
    // Steady-clock nanoseconds at which that frame started; 0 when time is simulated.
    virtual std::int64_t FrameStartNanos() const { return 0; }
    // Around the render hooks: prepare the target, then show it.
    virtual void BeginRender() {}
    virtual void Present() {}
    // Last call of a frame; the desktop backend sleeps here to the target frame rate.
    virtual void EndFrame(int /*targetFrameRate*/) {}
};

} // namespace engine
