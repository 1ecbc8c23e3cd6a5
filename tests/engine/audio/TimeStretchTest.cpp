/*
 * Checks that stretching a clip changes its length but not its pitch. Test clips are synthesized,
 * stretched, and then measured by probing the signal's power at single frequencies or by finding
 * where a click begins. The frequency search is first run on the unstretched tone, so a fault in
 * the measurement is not blamed on the stretch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/TimeStretch.h"

using engine::AudioClip;

namespace {

// Serves as both sample rate and length of the measuring window, so clips passed to Power must
// have this rate and last at least a second.
constexpr int kRate = 48000;

std::shared_ptr<AudioClip> Tone(double hz, double seconds, int channels) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> data(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return AudioClip::Create("tone", channels, kRate, std::move(data));
}

// Power of `hz` in channel 0 over a second from the clip's middle (Goertzel).
double Power(const AudioClip& clip, double hz) {
    // For a 3 s clip of 144000 samples the window starts at 48000, clear of both ends.
    const std::int64_t start = clip.samples() / 2 - kRate / 2;
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
    double s1 = 0, s2 = 0;
    for (std::int64_t i = 0; i < kRate; ++i) {
        const double s = clip.Sample(start + i, 0) + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The result is not normalized and grows with the window, so values compare only because each
    // call covers the same number of samples.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The strongest frequency from 100 to 2000 Hz, to half a hertz.
double DominantHz(const AudioClip& clip) {
    double best = 100, bestPower = -1;
    auto scan = [&](double from, double to, double step) {
        for (double hz = from; hz <= to; hz += step)
            if (const double p = Power(clip, hz); p > bestPower) {
                best = hz;
                bestPower = p;
            }
    };
    scan(100, 2000, 5);
    // The bounds are passed by value, so they stay put while the scan updates best.
    scan(best - 5, best + 5, 0.5);
    return best;
}

TEST(TimeStretchTest, KeepsPitchAndScalesLength) {
    struct Case {
        const char* name;
        double hz;
        int channels;
        double tempo;
    };
    const Case cases[] = {
        {"a440 mono half", 440, 1, 0.5},
        {"a440 stereo three quarters", 440, 2, 0.75},
        {"1 kHz stereo half", 1000, 2, 0.5},
        {"330 Hz mono full", 330, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tone = Tone(c.hz, 3, c.channels);
        ASSERT_NEAR(DominantHz(*tone), c.hz, 0.5);
        const auto stretched = engine::TimeStretch(*tone, c.tempo, "stretched");
        ASSERT_NE(stretched, nullptr);
        // At tempo 0.75 the 144000 samples become 192000, which is 4 s.
        EXPECT_EQ(stretched->samples(), std::llround(static_cast<double>(tone->samples()) / c.tempo));
        EXPECT_EQ(stretched->channels(), c.channels);
        EXPECT_EQ(stretched->frequency(), kRate);
        EXPECT_NEAR(stretched->length(), 3 / c.tempo, 1e-3);
        EXPECT_NEAR(DominantHz(*stretched), c.hz, c.hz * 0.01);
        // The tone is still there at its level, not buried in artefacts.
        EXPECT_GT(Power(*stretched, c.hz), 0.5 * Power(*tone, c.hz));
    }
}

// A beat at one second of the original is heard at one second / tempo of the stretched clip.
TEST(TimeStretchTest, AClickKeepsItsPlaceOnTheScaledTimeline) {
    std::vector<float> data(static_cast<std::size_t>(3 * kRate), 0.0f);
    // A 10 ms burst starting at sample 48000; it passes the 0.2 onset threshold at its second
    // sample, 0.8 * sin(0.3) = 0.236.
    for (int i = 0; i < 480; ++i) data[static_cast<std::size_t>(kRate + i)] = 0.8f * static_cast<float>(std::sin(i * 0.3));
    const auto clip = AudioClip::Create("click", 1, kRate, std::move(data));
    for (double tempo : {0.5, 0.75}) {
        SCOPED_TRACE(tempo);
        const auto s = engine::TimeStretch(*clip, tempo, "stretched");
        ASSERT_NE(s, nullptr);
        std::int64_t onset = 0;
        while (onset < s->samples() && std::fabs(s->Sample(onset, 0)) < 0.2f) ++onset;
        // The expected onsets are 2 s at tempo 0.5 and 1.333 s at 0.75, with 30 ms of leeway.
        EXPECT_NEAR(static_cast<double>(onset) / kRate, 1 / tempo, 0.03);
    }
}

TEST(TimeStretchTest, RefusesATempoOutOfRange) {
    const auto tone = Tone(440, 0.1, 1);
    // NaN needs its own case because it compares false with both ends of a range.
    for (double tempo : {0.0, -1.0, 0.05, 20.0, std::nan("")}) EXPECT_EQ(engine::TimeStretch(*tone, tempo, "x"), nullptr) << tempo;
}

} // namespace
