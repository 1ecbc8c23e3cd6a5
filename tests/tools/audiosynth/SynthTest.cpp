/*
 * Checks the synthesizer by measuring the sound it returns, with no reference recordings. Songs
 * and effects are rendered in memory, then judged by length, peak, energy over a window or rate of
 * zero crossings. Loudness and pitch are compared as ratios between stretches of one sound, so the
 * tests leave room for changes in timbre. Repeatability is checked byte by byte instead, and the
 * WAV encoder is tested on four hand-made samples.
 */
#include <vector>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools/audiosynth/Synth.h"

namespace {

float Peak(const synth::Sound& s) {
    float m = 0;
    for (float x : s.samples) m = std::max(m, std::fabs(x));
    return m;
}

// Positions count frames, not samples, and wrap round the end, so a window may run across the loop
// point. The sound must have at least one frame, or the modulo divides by zero. The sum covers all
// channels and is not averaged, so compare windows of equal length or divide it.
double Energy(const synth::Sound& s, std::size_t from, std::size_t frames) {
    double e = 0;
    for (std::size_t i = from; i < from + frames; ++i) {
        const std::size_t f = i % s.frames();
        for (int c = 0; c < s.channels; ++c) {
            const double x = s.samples[f * s.channels + c];
            e += x * x;
        }
    }
    return e;
}

TEST(SynthTest, SongLengthMatchesTempoAndBeats) {
    struct Case {
        double bpm;
        int beats;
        std::size_t frames;
    };
    // Frames are beats * 60 / bpm * 48000: 8 beats at 120 bpm last 4 s, or 192000 frames. The 136
    // bpm case comes to 84705.88 and pins rounding to the nearest frame.
    const Case cases[] = {{120, 8, 192000}, {160, 32, 576000}, {136, 4, 84706}, {100, 1, 28800}};
    for (const Case& c : cases) {
        synth::Sound s = synth::RenderSong(c.bpm, c.beats, 5);
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(s.frames(), c.frames) << c.bpm << " bpm, " << c.beats << " beats";
        EXPECT_NEAR(Peak(s), synth::kPeak, 1e-6) << c.bpm;
    }
    EXPECT_TRUE(synth::RenderSong(0, 8, 1).samples.empty());
    EXPECT_TRUE(synth::RenderSong(120, 0, 1).samples.empty());
}

TEST(SynthTest, SongIsDeterministicPerSeed) {
    const synth::Sound a = synth::RenderSong(140, 8, 7);
    const synth::Sound b = synth::RenderSong(140, 8, 7);
    const synth::Sound c = synth::RenderSong(140, 8, 8);
    // Sizes are asserted first because memcmp reads that many bytes from both buffers.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0);
    ASSERT_EQ(a.samples.size(), c.samples.size());
    EXPECT_NE(std::memcmp(a.samples.data(), c.samples.data(), a.samples.size() * sizeof(float)), 0);
}

// A level's song follows its sections: the drop is louder than the build-up before it, which is
// louder than the intro and the breath; the outro fades out; the song plays once, beats long.
TEST(SynthTest, LevelSongFollowsItsSections) {
    const double bpm = 150;
    // Section lengths are in bars of four beats: 9 bars make the 36 beats passed below. At 150 bpm
    // a bar lasts 1.6 s.
    const std::vector<synth::Section> sections = {{"intro", 2}, {"build", 2}, {"drop", 2}, {"breath", 1}, {"outro", 2}};
    const synth::Sound s = synth::RenderLevelSong(bpm, 36, 9, sections);
    ASSERT_EQ(s.frames(), static_cast<std::size_t>(std::llround(36 * 60.0 / bpm * synth::kRate)));
    EXPECT_NEAR(Peak(s), synth::kPeak, 1e-6);
    const double bar = 4 * 60.0 / bpm * synth::kRate;
    auto rms = [&](double fromBar, double bars) {
        const auto at = static_cast<std::size_t>(fromBar * bar), n = static_cast<std::size_t>(bars * bar);
        // Energy adds up both stereo channels, hence the division by twice the frame count.
        return std::sqrt(Energy(s, at, n) / static_cast<double>(n * 2));
    };
    const double intro = rms(0, 2), build = rms(2, 2), drop = rms(4, 2), breath = rms(6, 1);
    EXPECT_GT(drop, 1.2 * build);
    EXPECT_GT(build, 1.5 * intro);
    EXPECT_GT(build, 1.5 * breath);
    // Compares the first half bar of the outro with its last, bars 7 to 7.5 against 8.5 to 9.
    EXPECT_GT(rms(7, 0.5), 2 * rms(8.5, 0.5)) << "the outro fades";
    const struct {
        int beat;
        // The beats sit on both sides of the first boundary and on the start of each later
        // section; beat 99 lies past the end and stays in the last one.
        const char* part;
    } at[] = {{0, "intro"}, {7, "intro"}, {8, "build"}, {16, "drop"}, {24, "breath"}, {28, "outro"}, {99, "outro"}};
    for (const auto& a : at) EXPECT_EQ(synth::SectionAt(sections, a.beat), a.part) << a.beat;
}

// Songs of different styles differ, and the same seed and style give the same song.
TEST(SynthTest, LevelSongStylesDiffer) {
    const std::vector<synth::Section> sections = {{"drop", 2}};
    const synth::Sound a = synth::RenderLevelSong(140, 8, 4, sections, {0, 0, 0});
    const synth::Sound again = synth::RenderLevelSong(140, 8, 4, sections, {0, 0, 0});
    ASSERT_EQ(a.samples.size(), again.samples.size());
    EXPECT_EQ(std::memcmp(a.samples.data(), again.samples.data(), a.samples.size() * sizeof(float)), 0);
    // Each style differs from the first in one field only, so every field must change the sound by
    // itself, without changing its length.
    for (const synth::Style other : {synth::Style{2, 0, 0}, synth::Style{0, 1, 0}, synth::Style{0, 0, 1}}) {
        const synth::Sound b = synth::RenderLevelSong(140, 8, 4, sections, other);
        ASSERT_EQ(a.samples.size(), b.samples.size());
        EXPECT_NE(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0);
    }
}

// The kick lands on every beat: the 30 ms after each beat carry more energy than the 30 ms
// before it, including the first beat, whose "before" is the wrapped end of the loop.
TEST(SynthTest, DrumsFallOnTheBeat) {
    const double bpm = 150;
    const int beats = 16;
    const synth::Sound s = synth::RenderSong(bpm, beats, 3);
    const double beatFrames = static_cast<double>(s.frames()) / beats;
    const std::size_t w = synth::kRate * 30 / 1000;
    for (int b = 0; b < beats; ++b) {
        const auto at = static_cast<std::size_t>(std::llround(b * beatFrames));
        const double after = Energy(s, at, w);
        // Adding the song length keeps the unsigned start from going below zero on beat 0, and
        // Energy wraps it back. There the window is the song's last 1440 frames.
        const double before = Energy(s, at + s.frames() - w, w);
        EXPECT_GT(after, 2.0 * before) << "beat " << b;
    }
}

TEST(SynthTest, EveryEffectRendersLoudButUnclipped) {
    const auto names = synth::EffectNames();
    EXPECT_GE(names.size(), 12u);
    for (const auto& name : names) {
        for (int v = 1; v <= 3; ++v) {
            const synth::Sound s = synth::RenderEffect(name, v);
            // Must stop here on an empty sound, since back() below needs at least one sample.
            ASSERT_FALSE(s.samples.empty()) << name;
            EXPECT_EQ(s.channels, 1) << name;
            EXPECT_NEAR(Peak(s), synth::kPeak, 1e-6) << name;
            EXPECT_LT(s.frames(), static_cast<std::size_t>(2 * synth::kRate)) << name;
            EXPECT_LT(std::fabs(s.samples.back()), 0.01f) << name << " ends with a click";
        }
    }
    EXPECT_TRUE(synth::RenderEffect("sfx_unknown", 1).samples.empty());
}

// Zero crossings per second over a stretch: a rough pitch, enough to tell up from down.
double CrossingRate(const synth::Sound& s, double from, double to) {
    // The limits are fractions of the length, and from must lie below to. Frames index the samples
    // directly, which fits only mono sounds such as the effects. A pure tone crosses zero twice
    // per cycle, so the result is about twice its pitch; the sweep test uses only ratios.
    const auto a = static_cast<std::size_t>(from * s.frames());
    const auto b = static_cast<std::size_t>(to * s.frames());
    int n = 0;
    for (std::size_t i = a + 1; i < b; ++i) n += (s.samples[i - 1] < 0) != (s.samples[i] < 0);
    return n * static_cast<double>(synth::kRate) / static_cast<double>(b - a);
}

TEST(SynthTest, SweepsGoTheirWay) {
    struct Case {
        const char* name;
        bool rises;
    };
    for (const Case& c : {Case{"sfx_jump", true}, Case{"sfx_glide", false}, Case{"sfx_laser", false}}) {
        const synth::Sound s = synth::RenderEffect(c.name, 1);
        const double early = CrossingRate(s, 0.05, 0.3);
        const double late = CrossingRate(s, 0.6, 0.9);
        if (c.rises) EXPECT_GT(late, 1.5 * early) << c.name;
        else EXPECT_GT(early, 1.5 * late) << c.name;
    }
}

TEST(SynthTest, WavImageHasHeaderAndRoundedSamples) {
    synth::Sound s;
    s.channels = 2;
    s.samples = {0.5f, -0.5f, 1.5f, -2.0f};
    const auto b = synth::EncodeWav16(s);
    ASSERT_EQ(b.size(), 44u + 8u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(b[22], 2);                       // channels
    EXPECT_EQ(b[24] | (b[25] << 8), 48000 & 0xFFFF);
    EXPECT_EQ(b[34], 16);                      // bits
    // Joins two bytes, low one first, and the cast restores the sign: 0xC000 becomes -16384.
    auto sample = [&](int i) { return static_cast<std::int16_t>(b[44 + 2 * i] | (b[45 + 2 * i] << 8)); };
    EXPECT_EQ(sample(0), 16384);  // lrint(16383.5) rounds to even
    EXPECT_EQ(sample(1), -16384);
    EXPECT_EQ(sample(2), 32767);  // clamped
    // -2.0 is clamped to -1 and scaled by 32767, so the lowest value is -32767, not -32768.
    EXPECT_EQ(sample(3), -32767);
}

} // namespace
