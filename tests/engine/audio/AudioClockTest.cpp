#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>

#include "engine/audio/AudioClock.h"
#include "engine/audio/DeviceClock.h"

using engine::AudioClock;
using engine::HeardPosition;

namespace {

// A sound device seen from the main loop: the listener's true place in the sound, and readings
// that are refreshed once per callback (every 1024 frames at 48 kHz) with that callback's
// timing error.
struct FakeDevice {
    static constexpr double kCallback = 1024.0 / 48000.0;
    double jitter = 0;        // largest timing error of a callback, seconds
    double pauseFrom = -1, pauseTo = -1;
    double seekAt = -1;       // the sound is moved back to 0 here
    double glitchAt = -1;     // one callback reports 50 ms too little here

    // True place at wall time t.
    double Truth(double t) const {
        const double from = seekAt >= 0 && t >= seekAt ? seekAt : 0;
        return t - from - Paused(from, t);
    }
    double Paused(double a, double b) const {
        if (pauseFrom < 0) return 0;
        return std::fmax(0.0, std::fmin(b, pauseTo) - std::fmax(a, pauseFrom));
    }
    bool Moving(double t) const { return !(pauseFrom >= 0 && t >= pauseFrom && t < pauseTo); }
    HeardPosition Read(double t) const {
        const auto callback = static_cast<std::int64_t>(std::floor(t / kCallback));
        // A fixed pseudo-random error per callback.
        const double u = std::fmod(std::sin(static_cast<double>(callback) * 12.9898) * 43758.5453, 1.0);
        double error = jitter * u;
        if (glitchAt >= 0 && std::fabs(callback * kCallback - glitchAt) < kCallback) error -= 0.050;
        return {Truth(t) + (Moving(t) ? error : 0.0), Moving(t) ? 1.0 : 0.0};
    }
};

struct DeviceCase {
    const char* name;
    FakeDevice device;
    double frameSeconds;
    double hitchEvery;      // a 100 ms frame this often; 0 for none
    double maxError;        // largest |clock - truth| after the first half second
    double maxHitchLag;     // largest |clock - truth| on the frame after a hitch
};

struct Outcome {
    double maxError = 0, maxHitchLag = 0;
    bool backwards = false;
};

Outcome Simulate(const DeviceCase& c, double seconds = 12) {
    AudioClock clock;
    Outcome o;
    double t = 0, nextHitch = c.hitchEvery > 0 ? c.hitchEvery : 1e9;
    bool seeked = false;
    double last = -1e9;
    clock.Update(0, c.device.Read(0));
    while (t < seconds) {
        double dt = c.frameSeconds;
        const bool hitch = t >= nextHitch;
        if (hitch) {
            dt = 0.100;
            nextHitch += c.hitchEvery;
        }
        t += dt;
        const HeardPosition heard = c.device.Read(t);
        if (c.device.seekAt >= 0 && !seeked && t >= c.device.seekAt) {
            seeked = true;
            clock.Reset(heard); // the owner of the sound knows it moved it
            last = clock.time();
            continue;
        }
        const double now = clock.Update(dt, heard);
        if (now < last) o.backwards = true;
        last = now;
        const double error = std::fabs(now - c.device.Truth(t));
        if (t > 0.5) o.maxError = std::fmax(o.maxError, error);
        if (hitch) o.maxHitchLag = std::fmax(o.maxHitchLag, error);
    }
    return o;
}

TEST(AudioClock, FollowsTheDeviceSmoothlyAndNeverBackwards) {
    const double f60 = 1.0 / 60, f30 = 1.0 / 30;
    const DeviceCase cases[] = {
        {"steady at 60 fps", {}, f60, 0, 1e-6, 0},
        {"steady at 30 fps", {}, f30, 0, 1e-6, 0},
        // Smoothing keeps well inside what a single callback is off by.
        {"jitter of 3 ms", {.jitter = 0.003}, f60, 0, 0.0025, 0},
        {"hitches every 5 s", {}, f60, 5, 1e-6, 1e-6},
        {"hitches with jitter", {.jitter = 0.003}, f60, 5, 0.0025, 0.0025},
        {"pause and resume", {.pauseFrom = 3, .pauseTo = 4.5}, f60, 0, 1e-6, 0},
        {"seek back to the start", {.seekAt = 6}, f60, 0, 1e-6, 0},
        // A reading 50 ms short is not followed back; the clock waits for the sound instead.
        {"one reading 50 ms short", {.glitchAt = 5}, f60, 0, 0.0501, 0},
    };
    for (const DeviceCase& c : cases) {
        const Outcome o = Simulate(c);
        EXPECT_LE(o.maxError, c.maxError) << c.name;
        EXPECT_LE(o.maxHitchLag, c.maxHitchLag + 1e-9) << c.name;
        EXPECT_FALSE(o.backwards) << c.name;
    }
}

struct StepCase {
    const char* name;
    HeardPosition start;
    double frameSeconds;
    HeardPosition heard;
    double want;
};

TEST(AudioClock, OneFrame) {
    const StepCase cases[] = {
        {"moves on by the frame at the sound's rate", {1.0, 1}, 0.02, {1.02, 1}, 1.02},
        {"small error fades with the half-life", {1.0, 1}, 0.08, {1.09, 1}, 1.08 + 0.01 * 0.5},
        {"error past 30 ms is taken at once", {1.0, 1}, 0.02, {1.06, 1}, 1.06},
        {"a sound that starts being heard is exact", {0.0, 0}, 0.02, {0.007, 1}, 0.007},
        {"paused, it holds", {2.0, 0}, 0.5, {2.0, 0}, 2.0},
        {"never behind its last time", {1.0, 1}, 0.01, {0.98, 1}, 1.0},
        {"a bad frame time moves nothing", {1.0, 1}, std::nan(""), {1.0, 1}, 1.0},
    };
    for (const StepCase& c : cases) {
        AudioClock clock;
        clock.Reset(c.start);
        EXPECT_NEAR(clock.Update(c.frameSeconds, c.heard), c.want, 1e-9) << c.name;
    }
}

} // namespace

namespace {

struct DeviceClockCase {
    const char* name;
    std::int64_t lateNanos;  // how late every fourth callback runs
    int burstAt;             // this callback and the next ones come at once (the buffer was empty); -1 none
    int dryAt;               // from this callback on the device plays 6 ms later (it ran dry); -1 none
    std::int64_t sawtoothNanos = 0; // callbacks late by this, two thirds, a third of it, then on time, in turn
    int burstLength = 4;            // callbacks in the burst
    std::int64_t dryNanos = 6000000; // how much later a device that ran dry plays
    int settle = 10;                // callbacks after it ran dry before the stamps must be right again
    int heldUpAt = -1;              // this callback alone runs 15 ms late; -1 none
};

// Callbacks every 10 ms for 480 frames at 48 kHz; the blocks reach the listener 5 ms after an
// on-time callback. Late or early callbacks must not move the stamps.
TEST(DeviceClock, StampsFollowTheFrameCountNotTheCallbackTimes) {
    const DeviceClockCase cases[] = {
        {"on time", 0, -1, -1},
        {"every fourth callback 6 ms late", 6000000, -1, -1},
        {"a burst after an empty buffer", 0, 100, -1},
        {"late callbacks and a burst", 3000000, 100, -1},
        {"a device that ran dry is followed within ten callbacks", 0, -1, 200},
        {"ran dry, with late callbacks", 3000000, -1, 200},
        // As SDL runs its callbacks on PulseAudio: only the low teeth are on time.
        {"a sawtooth cadence of 4 ms", 0, -1, -1, 4000000},
        {"a sawtooth cadence and a burst", 0, 100, -1, 4000000},
        {"a sawtooth cadence and a device that ran dry", 0, -1, 200, 4000000},
        {"a long burst: twelve callbacks at once", 0, 100, -1, 0, 12},
        {"a long burst in a sawtooth cadence", 0, 100, -1, 4000000, 12},
        {"ran dry by 15 ms, in a sawtooth cadence: followed within three callbacks", 0, -1, 200, 4000000, 4, 15000000, 3},
        {"one callback held up 15 ms moves nothing", 0, -1, -1, 4000000, 4, 6000000, 10, 150},
    };
    constexpr std::int64_t kStep = 10000000, kLatency = 5000000;
    for (const DeviceClockCase& c : cases) {
        engine::DeviceClock clock(48000, kLatency);
        std::int64_t worst = 0;
        for (int i = 0; i < 400; ++i) {
            const std::int64_t frame = static_cast<std::int64_t>(i) * 480;
            const std::int64_t dry = c.dryAt >= 0 && i >= c.dryAt ? c.dryNanos : 0;
            std::int64_t now = 1000000000 + i * kStep + dry;
            if (i % 4 == 3) now += c.lateNanos;
            if (i == c.heldUpAt) now += 15000000;
            now += (3 - i % 4) * c.sawtoothNanos / 3;
            if (c.burstAt >= 0 && i > c.burstAt && i < c.burstAt + c.burstLength) now = 1000000000 + c.burstAt * kStep;
            const std::int64_t want = 1000000000 + i * kStep + kLatency + dry;
            const std::int64_t got = clock.Stamp(now, frame);
            const bool settling = i < engine::DeviceClock::kWindow || (c.dryAt >= 0 && i >= c.dryAt && i < c.dryAt + c.settle);
            if (!settling) worst = std::max(worst, std::abs(got - want));
        }
        EXPECT_LE(worst, 1000) << c.name; // a microsecond
    }
}

} // namespace
