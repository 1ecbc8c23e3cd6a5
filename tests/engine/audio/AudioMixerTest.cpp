/*
 * These tests pin down what the mixer puts out and where each voice stands, using short clips
 * whose samples can be worked out by hand. A clip goes in through Play, the returned handle steers
 * the voice, and Mix or Skip moves it on, so a check made between two calls sees the state left by
 * the first. Early cases drive the mixer directly on one thread. Later ones turn synchronous mode
 * off, where commands take effect through Mix, or put a null device in front that turns simulated
 * seconds into frames. The last group passes time stamps with the blocks and asks what the
 * listener hears at a given moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"

using engine::AudioClip;
using engine::AudioMixer;
using engine::VoiceHandle;
using engine::VoiceParams;

namespace {

std::shared_ptr<const AudioClip> Mono(std::vector<float> data, int rate = 48000) {
    return AudioClip::Create("test", 1, rate, std::move(data));
}

VoiceParams Params(float volume, float pitch, bool loop = false) {
    VoiceParams p;
    p.volume = volume;
    p.pitch = pitch;
    p.loop = loop;
    return p;
}

// Mixes `frames` and returns the left channel; checks both channels agree for mono input.
std::vector<float> MixLeft(AudioMixer& m, int frames) {
    // Filled with a value no case expects, so a frame that Mix left unwritten fails the comparison
    // instead of passing as silence.
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 123.0f);
    m.Mix(out.data(), frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[static_cast<std::size_t>(i)] = out[static_cast<std::size_t>(2 * i)];
        EXPECT_EQ(out[static_cast<std::size_t>(2 * i)], out[static_cast<std::size_t>(2 * i + 1)]) << "frame " << i;
    }
    return left;
}

// A size mismatch leaves only this helper, not the calling test, because ASSERT returns from the
// function it stands in. It also keeps the loop from reading past the shorter vector.
void ExpectSamples(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << "frame " << i;
}

// One clip played from its start for `frames` output frames. The step through the clip per output
// frame is pitch * rate / 48000, and endPosition counts clip frames, not output frames or seconds.
struct MixCase {
    const char* label;
    std::vector<float> clip;
    int rate;
    float volume;
    float pitch;
    bool loop;
    int frames;
    std::vector<float> expected;
    double endPosition; // -1: voice ran to its end
};

class MixerOutput : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixerOutput, MatchesHandWorkedSamples) {
    const MixCase& c = GetParam();
    AudioMixer m;
    VoiceHandle h = m.Play(Mono(c.clip, c.rate), Params(c.volume, c.pitch, c.loop));
    ASSERT_TRUE(h.valid());
    ExpectSamples(MixLeft(m, c.frames), c.expected);
    if (c.endPosition < 0) {
        EXPECT_FALSE(m.IsActive(h));
        EXPECT_EQ(m.ActiveVoiceCount(), 0);
    } else {
        EXPECT_TRUE(m.IsActive(h));
        EXPECT_NEAR(m.Position(h), c.endPosition, 1e-9);
    }
}

// The end positions follow from the step. Three frames looped at pitch 2 are read at 0, 2, 1, 0,
// and 4 * 2 = 8 wraps to 2. In the seam case the step is 0.5, so the frame at 1.5 lies halfway
// between 0.0 and 0.4 and gives 0.2, and five steps reach 2.5, which wraps to 0.5. No expected
// sample exceeds 0.5, so the soft clip leaves them all unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixerOutput,
    ::testing::Values(
        // Every second frame at half volume, then silence once the clip has run out.
        MixCase{"half_volume_double_pitch", {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.6f, 0.2f, -0.2f}, 48000, 0.5f, 2.0f,
                false, 6, {0.1f, 0.3f, 0.5f, 0.1f, 0, 0}, -1},
        // A 24 kHz clip advances half a frame per output frame: linear in between.
        MixCase{"resampled_24k", {0.0f, 0.8f, 0.4f, 0.0f}, 24000, 0.5f, 1.0f, false, 9,
                {0.0f, 0.2f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f, 0.0f, 0.0f}, -1},
        MixCase{"loop_wraps", {0.1f, 0.2f, 0.3f}, 48000, 1.0f, 1.0f, true, 7,
                {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f}, 1.0},
        MixCase{"loop_wraps_at_pitch_2", {0.1f, 0.2f, 0.3f}, 48000, 1.0f, 2.0f, true, 4, {0.1f, 0.3f, 0.2f, 0.1f}, 2.0},
        // Between the last frame and the first, a loop interpolates across the seam.
        MixCase{"loop_seam_interpolates", {0.4f, 0.0f}, 24000, 1.0f, 1.0f, true, 5, {0.4f, 0.2f, 0.0f, 0.2f, 0.4f},
                0.5},
        MixCase{"pitch_zero_holds", {0.5f, 0.1f}, 48000, 1.0f, 0.0f, false, 3, {0.5f, 0.5f, 0.5f}, 0.0}),
    [](const auto& p) { return std::string(p.param.label); });

// Clip data is interleaved left, right, so these four values are two frames. The raw output is
// compared because MixLeft demands equal channels.
TEST(AudioMixerTest, StereoKeepsChannelsApartAndMasterScales) {
    AudioMixer m;
    m.SetMasterVolume(0.5f);
    auto clip = AudioClip::Create("st", 2, 48000, {0.2f, -0.4f, 0.6f, 0.0f});
    m.Play(clip, Params(1.0f, 1.0f));
    std::vector<float> out(4);
    m.Mix(out.data(), 2);
    ExpectSamples(out, {0.1f, -0.2f, 0.3f, 0.0f});
}

TEST(AudioMixerTest, SeekAndPauseMoveThePlayPosition) {
    AudioMixer m;
    std::vector<float> ramp(10);
    for (int i = 0; i < 10; ++i) ramp[static_cast<std::size_t>(i)] = i / 10.0f;
    VoiceHandle h = m.Play(Mono(ramp), Params(1, 1));
    ExpectSamples(MixLeft(m, 2), {0.0f, 0.1f});
    m.Seek(h, 7);
    EXPECT_DOUBLE_EQ(m.Position(h), 7.0); // read back before the mixer has seen the seek
    ExpectSamples(MixLeft(m, 1), {0.7f});
    m.Pause(h);
    EXPECT_TRUE(m.IsPaused(h));
    // A paused voice gives silence, unlike pitch 0, which keeps repeating the sample it stands on.
    // The position stays at 8, one past the frame at 7 that was just mixed.
    ExpectSamples(MixLeft(m, 3), {0, 0, 0});
    EXPECT_DOUBLE_EQ(m.Position(h), 8.0);
    m.Seek(h, 3); // while paused
    EXPECT_DOUBLE_EQ(m.Position(h), 3.0);
    m.Resume(h);
    ExpectSamples(MixLeft(m, 2), {0.3f, 0.4f});
    m.Stop(h);
    EXPECT_FALSE(m.IsActive(h));
    // A handle whose voice was stopped reads as position 0, not as the place where it stopped.
    EXPECT_EQ(m.Position(h), 0.0);
    ExpectSamples(MixLeft(m, 1), {0.0f});
}

TEST(AudioMixerTest, ParamsChangeWhilePlayingAndBadValuesAreClamped) {
    AudioMixer m;
    VoiceHandle h = m.Play(Mono(std::vector<float>(16, 0.5f)), Params(1, 1));
    ExpectSamples(MixLeft(m, 1), {0.5f});
    VoiceParams p = Params(0.2f, 1);
    m.SetParams(h, p);
    ExpectSamples(MixLeft(m, 1), {0.1f});
    p.mute = true;
    m.SetParams(h, p);
    ExpectSamples(MixLeft(m, 2), {0.0f, 0.0f});
    EXPECT_DOUBLE_EQ(m.Position(h), 4.0); // muted voices keep moving
    // A NaN volume counts as 0. The pitch is still 1, so this block moves the voice from 4 to 5,
    // and the pitch clamped to 0 below then holds it there.
    m.SetParams(h, Params(std::nanf(""), 1));
    ExpectSamples(MixLeft(m, 1), {0.0f});
    m.SetParams(h, Params(7.0f, -3.0f));
    ExpectSamples(MixLeft(m, 2), {0.5f, 0.5f}); // volume 1, pitch 0
    EXPECT_DOUBLE_EQ(m.Position(h), 5.0);
}

// Up to 0.8 a sample passes unchanged. Above that the expected values follow 0.8 + 0.2 * tanh((x -
// 0.8) / 0.2), with the sign kept: 0.9 gives tanh(0.5) and -1.0 gives tanh(1).
TEST(AudioMixerTest, SoftClipIsLinearBelowTheKneeAndNeverReachesOne) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0.0f, 0.0f},
                          {0.5f, 0.5f},
                          {-0.8f, -0.8f},
                          {0.9f, 0.8f + 0.2f * std::tanh(0.5f)},
                          {-1.0f, -(0.8f + 0.2f * std::tanh(1.0f))}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(AudioMixer::SoftClip(c.in), c.out) << c.in;
    // The bound includes 1 because the tanh of a large number rounds to exactly 1 in float.
    EXPECT_LE(AudioMixer::SoftClip(50.0f), 1.0f);
    EXPECT_GT(AudioMixer::SoftClip(50.0f), 0.99f);
    EXPECT_EQ(AudioMixer::SoftClip(std::nanf("")), 0.0f);

    AudioMixer m; // three loud voices sum to 2.7 and come out below 1
    for (int i = 0; i < 3; ++i) m.Play(Mono({0.9f}), Params(1, 1));
    auto out = MixLeft(m, 1);
    EXPECT_GT(out[0], 0.99f);
    EXPECT_LE(out[0], 1.0f);
}

TEST(AudioMixerTest, VoicesRunOutAndAreReused) {
    AudioMixer m;
    auto clip = Mono({0.0f, 0.0f});
    std::vector<VoiceHandle> handles;
    for (int i = 0; i < AudioMixer::kMaxVoices; ++i) handles.push_back(m.Play(clip, Params(1, 1)));
    for (const auto& h : handles) EXPECT_TRUE(h.valid());
    EXPECT_FALSE(m.Play(clip, Params(1, 1)).valid());
    // In synchronous mode a stopped voice can be taken again at once, with no Mix in between. The
    // new handle has the same index as the old one, so the index alone cannot tell whether a
    // handle is still current.
    m.Stop(handles[5]);
    VoiceHandle again = m.Play(clip, Params(1, 1));
    ASSERT_TRUE(again.valid());
    EXPECT_EQ(again.index, handles[5].index);
    EXPECT_FALSE(m.IsActive(handles[5])); // the old handle stays stale
    EXPECT_FALSE(m.Play(nullptr, Params(1, 1)).valid());
    EXPECT_FALSE(m.Play(Mono({}), Params(1, 1)).valid());
}

// The mixer keeps a clip alive until the consumer has let go of it.
TEST(AudioMixerTest, StoppedClipIsReleasedOnlyAfterTheConsumerSawTheStop) {
    AudioMixer m;
    m.SetSynchronous(false);
    std::weak_ptr<const AudioClip> weak;
    VoiceHandle h;
    {
        // The local pointer ends with this scope. From then on the mixer holds the only owning
        // reference, and the weak pointer shows when it lets go.
        auto clip = Mono(std::vector<float>(100, 0.1f));
        weak = clip;
        h = m.Play(clip, Params(1, 1));
    }
    std::vector<float> out(8);
    m.Mix(out.data(), 4);
    m.Stop(h);
    // Collect must not free the clip yet: the stop has been asked for, but no Mix has run since,
    // so the audio side could still be reading the samples. The Mix below takes up the stop, and
    // the next Collect may then release the clip.
    m.Collect();
    EXPECT_FALSE(weak.expired());
    m.Mix(out.data(), 4);
    m.Collect();
    EXPECT_TRUE(weak.expired());
}

TEST(AudioMixerTest, MainThreadAndAudioThreadTogether) {
    AudioMixer m;
    m.SetSynchronous(false);
    std::atomic<bool> run{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> out(512);
        while (run.load()) {
            m.Mix(out.data(), 256);
            // The negated comparison also catches NaN, which fails every ordered comparison. The
            // bound relies on the soft clip: the music at 0.15 and four one-shots at 0.2 already
            // sum to 0.95, above the knee.
            for (float s : out)
                if (!(std::fabs(s) <= 1.0f)) std::abort();
            blocks.fetch_add(1);
        }
    });
    auto loopClip = Mono(std::vector<float>(4800, 0.3f));
    VoiceHandle music = m.Play(loopClip, Params(0.5f, 1, true));
    for (int i = 0; i < 20000; ++i) {
        // The handle is not checked, since all voices may be taken when the audio thread falls
        // behind this loop. Pitches run from 1.0 to 2.0, so a 64-frame one-shot ends within a
        // single 256-frame block.
        VoiceHandle h = m.Play(Mono(std::vector<float>(64, 0.2f)), Params(1, 1.0f + (i % 5) * 0.25f));
        if (i % 3 == 0) m.Stop(h);
        if (i % 7 == 0) m.Seek(music, i % 4800);
        const double pos = m.Position(music);
        ASSERT_GE(pos, 0.0);
        ASSERT_LT(pos, 4800.0);
    }
    // One block may already be under way when the count is read. Waiting for three means at least
    // two began after the last command, enough to take up the commands and run out the remaining
    // one-shots.
    const long before = blocks.load();
    while (blocks.load() < before + 3) std::this_thread::yield();
    run = false;
    audio.join();
    EXPECT_TRUE(m.IsActive(music));
    m.Collect();
    EXPECT_EQ(m.ActiveVoiceCount(), 1); // only the looping song is left
}

TEST(NullAudioDeviceTest, MixesExactlyTheSimulatedFrames) {
    struct Case {
        double step;
        int calls;
        std::int64_t frames;
    };
    // A call of 0.0001 s is worth 4.8 frames, so the fraction has to carry over between calls:
    // dropping it each time would give 40000 frames instead of 48000. Zero and negative steps add
    // nothing.
    const Case cases[] = {{1.0 / 60.0, 60, 48000}, {1.0 / 30.0, 3, 4800}, {0.0001, 10000, 48000}, {0.5, 1, 24000},
                          {0.0, 5, 0}, {-1.0, 2, 0}};
    for (const Case& c : cases) {
        AudioMixer m;
        engine::NullAudioDevice d(m);
        for (int i = 0; i < c.calls; ++i) d.Advance(c.step);
        EXPECT_EQ(d.framesMixed(), c.frames) << c.step << " x " << c.calls;
    }
}

TEST(NullAudioDeviceTest, PositionFollowsSimulatedFrames) {
    AudioMixer m;
    engine::NullAudioDevice d(m);
    auto clip = Mono(std::vector<float>(44100 * 3, 0.25f), 44100);
    VoiceHandle h = m.Play(clip, Params(1, 1));
    for (int i = 0; i < 90; ++i) d.Advance(1.0 / 60.0);
    // Position counts frames of the 44.1 kHz clip, hence the division. 90 steps of 1/60 s make 1.5
    // s, 30 more at pitch 2 add 1 s, and the last 30 would reach 3.5 s, past the end of the 3 s
    // clip.
    EXPECT_NEAR(m.Position(h) / 44100.0, 1.5, 1e-9);
    EXPECT_FLOAT_EQ(d.lastPeak(), 0.25f);
    m.SetParams(h, Params(1, 2));
    for (int i = 0; i < 30; ++i) d.Advance(1.0 / 60.0);
    EXPECT_NEAR(m.Position(h) / 44100.0, 2.5, 1e-9);
    for (int i = 0; i < 30; ++i) d.Advance(1.0 / 60.0);
    EXPECT_FALSE(m.IsActive(h));
}

// A device nobody hears only skips: the voices must end up where mixing would put them, bit
// for bit, through pitch changes, loops, seeks and a one-shot running out.
TEST(NullAudioDeviceTest, SkippingKeepsMixedPositions) {
    struct Step {
        const char* label;
        int frames;
        float pitch;
    };
    const Step steps[] = {{"start", 800, 1.0f}, {"odd block", 333, 1.0f}, {"faster", 1024, 1.37f},
                          {"slower", 2047, 0.61f}, {"past the end", 90000, 1.0f}};
    AudioMixer mixed, skipped;
    auto song = Mono(std::vector<float>(44100, 0.5f), 44100);
    auto shot = Mono(std::vector<float>(30000, 0.5f));
    VoiceHandle ms = mixed.Play(song, Params(1, 1, true)), ss = skipped.Play(song, Params(1, 1, true));
    VoiceHandle mo = mixed.Play(shot, Params(1, 1)), so = skipped.Play(shot, Params(1, 1));
    std::vector<float> out(2 * 90000);
    for (const Step& s : steps) {
        // Params turns looping off unless told otherwise, so the flag is passed again for the song
        // with each pitch change. Without it the song would become a one-shot.
        for (auto [m, h] : {std::pair{&mixed, ms}, std::pair{&mixed, mo}}) m->SetParams(h, Params(1, s.pitch, h == ms));
        for (auto [m, h] : {std::pair{&skipped, ss}, std::pair{&skipped, so}}) m->SetParams(h, Params(1, s.pitch, h == ss));
        mixed.Mix(out.data(), s.frames);
        skipped.Skip(s.frames);
        // Exact equality is intended: Skip has to round its steps just as Mix does, or small
        // differences would add up over the blocks.
        EXPECT_EQ(skipped.Position(ss), mixed.Position(ms)) << s.label;
        EXPECT_EQ(skipped.Position(so), mixed.Position(mo)) << s.label;
        EXPECT_EQ(skipped.IsActive(so), mixed.IsActive(mo)) << s.label;
    }
    EXPECT_FALSE(skipped.IsActive(so));
    EXPECT_TRUE(skipped.IsActive(ss));
    mixed.Seek(ms, 12345.5);
    skipped.Seek(ss, 12345.5);
    mixed.Mix(out.data(), 4000);
    skipped.Skip(4000);
    EXPECT_EQ(skipped.Position(ss), mixed.Position(ms)) << "after a seek";

    engine::NullAudioDevice device(skipped);
    device.SetMixing(false);
    const double before = skipped.Position(ss);
    device.Advance(0.5);
    EXPECT_EQ(device.lastPeak(), 0.0f);
    // Skipped frames count here as well, starting from zero for this new device although its mixer
    // has already run. Half a second moves the song 22050 of its 44100 frames, so it cannot wrap
    // back to where it was.
    EXPECT_EQ(device.framesMixed(), 24000);
    EXPECT_NE(skipped.Position(ss), before);
}

} // namespace

namespace {

// Heard: what a stamping device says about the listener's place in a voice.
struct HeardCase {
    const char* name;
    void (*act)(AudioMixer& m, VoiceHandle h, std::vector<float>& buf); // after one block stamped at 1 s
    std::int64_t nowNanos;
    double seconds;
    double rate;
};

constexpr std::int64_t kSecond = 1000000000;

TEST(AudioMixerHeard, PlaceOfTheListenerFromTheBlockStamps) {
    auto mix = [](AudioMixer& m, std::vector<float>& buf, std::int64_t stamp) { m.Mix(buf.data(), 480, stamp); };
    const HeardCase cases[] = {
        {"before the first block reaches the listener", [](AudioMixer&, VoiceHandle, std::vector<float>&) {}, kSecond - kSecond / 100, 0.0, 0},
        {"5 ms into the first block", [](AudioMixer&, VoiceHandle, std::vector<float>&) {}, kSecond + kSecond / 200, 0.005, 1},
        {"between blocks, it runs on", [](AudioMixer&, VoiceHandle, std::vector<float>&) {}, kSecond + kSecond / 20, 0.05, 1},
        {"the second block's stamp holds from its start",
         [](AudioMixer& m, VoiceHandle, std::vector<float>& b) { m.Mix(b.data(), 480, kSecond + kSecond / 100); },
         kSecond + kSecond / 100 + kSecond / 1000, 0.011, 1},
        {"a seek not yet mixed reads as its place, not moving",
         [](AudioMixer& m, VoiceHandle h, std::vector<float>&) { m.Seek(h, 24000); }, kSecond * 2, 0.5, 0},
        {"a seek mixed is heard once its block arrives",
         [](AudioMixer& m, VoiceHandle h, std::vector<float>& b) {
             // Asked 10 ms before the new block is due, the answer is already the target of the
             // seek, at rate 0. Running on from the old block would have given 0.99 s.
             m.Seek(h, 24000);
             m.Mix(b.data(), 480, kSecond * 2);
         },
         kSecond * 2 - kSecond / 100, 0.5, 0},
        {"paused, it stands where the mixer stopped",
         [](AudioMixer& m, VoiceHandle h, std::vector<float>& b) {
             // The block mixed after the pause does not advance the voice, so it stays at the 480
             // frames of the first block, 0.01 s, however late the question comes.
             m.Pause(h);
             m.Mix(b.data(), 480, kSecond + kSecond / 100);
         },
         kSecond * 3, 0.01, 0},
    };
    for (const HeardCase& c : cases) {
        AudioMixer m;
        m.SetSynchronous(false); // a device stamps its blocks
        VoiceHandle h = m.Play(Mono(std::vector<float>(48000 * 2, 0.1f)), Params(1, 1));
        std::vector<float> buf(480 * 2);
        // Each case starts from this block: 480 frames, or 10 ms, due at the listener at 1 s. The
        // action then adds what it needs before Heard is asked.
        mix(m, buf, kSecond);
        c.act(m, h, buf);
        engine::HeardPosition heard;
        ASSERT_TRUE(m.Heard(h, c.nowNanos, &heard)) << c.name;
        EXPECT_NEAR(heard.seconds, c.seconds, 1e-6) << c.name;
        EXPECT_NEAR(heard.rate, c.rate, 1e-9) << c.name;
    }
}

TEST(AudioMixerHeard, NothingToFollowWithoutAStampingDevice) {
    AudioMixer m; // synchronous: the null device mixes on the main thread
    VoiceHandle h = m.Play(Mono(std::vector<float>(4800, 0.1f)), Params(1, 1));
    std::vector<float> buf(480 * 2);
    // Mixed without a stamp, so there is no time to relate the position to, and Heard returns
    // false even though the voice is playing.
    m.Mix(buf.data(), 480);
    engine::HeardPosition heard;
    EXPECT_FALSE(m.Heard(h, kSecond, &heard));
    AudioMixer real;
    real.SetSynchronous(false);
    EXPECT_FALSE(real.Heard(VoiceHandle{}, kSecond, &heard)) << "a stale handle";
}

} // namespace
