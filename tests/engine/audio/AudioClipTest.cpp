/*
 * Checks how WAV images become clips of float samples and how broken ones are refused. WavBuilder
 * or a hand-made byte list supplies the image, Decode or LoadFromFile reads it, and the result is
 * either a clip or null with an error that starts with the file's name. The last tests cover
 * deferred loading, where a clip is made first and its samples are read from the file on first
 * use. That mode is a static switch, so it is turned on just around the load and off again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "engine/audio/AudioClip.h"
#include "WavBuilder.h"

using engine::AudioClip;

namespace {

// One sample format: tag 1 is integer PCM and 3 is float, body holds the raw data bytes, and
// expected the samples they must decode to.
struct DecodeCase {
    const char* label;
    std::uint16_t tag;
    int bits;
    std::vector<std::uint8_t> body;
    std::vector<float> expected;
};

// Copies the floats in the machine's own byte order, which matches the WAV format on little-endian
// machines.
std::vector<std::uint8_t> FloatBytes(std::initializer_list<float> v) {
    std::vector<std::uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}

// Integers are divided by half their range, so -1 is reached but +1 is not. 8-bit samples are
// unsigned with their middle at 128: 64 gives (64 - 128) / 128 = -0.5 and 255 gives 127/128. The
// wider ones are signed and little-endian, so the bytes 0x00, 0xC0 are -16384, again -0.5.
TEST(AudioClipTest, MonoFormatsDecodeToExpectedFloats) {
    const std::vector<DecodeCase> cases = {
        {"pcm8", 1, 8, {0, 64, 128, 192, 255}, {-1.0f, -0.5f, 0.0f, 0.5f, 127 / 128.0f}},
        {"pcm16", 1, 16, {0x00, 0x80, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x40, 0xFF, 0x7F},
         {-1.0f, -0.5f, 0.0f, 0.5f, 32767 / 32768.0f}},
        {"pcm24", 1, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF}, {-1.0f, 0.5f, -1 / 8388608.0f}},
        {"float32", 3, 32, FloatBytes({0.25f, -0.75f, 1.0f}), {0.25f, -0.75f, 1.0f}},
    };
    for (const auto& c : cases) {
        WavBuilder w;
        w.Header();
        w.Fmt(c.tag, 1, 22050, c.bits);
        w.Chunk("data", c.body);
        // The old text must be gone after a successful decode, not merely left unread.
        std::string error = "stale";
        auto clip = AudioClip::Decode(w.Finish(), "mono.wav", &error);
        ASSERT_NE(clip, nullptr) << c.label << ": " << error;
        EXPECT_TRUE(error.empty()) << c.label;
        EXPECT_EQ(clip->channels(), 1) << c.label;
        EXPECT_EQ(clip->frequency(), 22050) << c.label;
        ASSERT_EQ(clip->samples(), static_cast<std::int64_t>(c.expected.size())) << c.label;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ(clip->Sample(static_cast<std::int64_t>(i), 0), c.expected[i]) << c.label << " #" << i;
    }
}

TEST(AudioClipTest, StereoWithUnknownOddChunksAndExtensibleFloat) {
    WavBuilder w;
    w.Header();
    w.Chunk("LIST", {1, 2, 3}); // odd size: one pad byte follows
    // WAVE_FORMAT_EXTENSIBLE whose sub-format is IEEE float.
    w.Tag("fmt ");
    // The chunk's size: 16 bytes of basic fields, 2 for the length of the extension and 22 for the
    // extension itself.
    w.U32(40);
    w.U16(0xFFFE);
    w.U16(2);
    w.U32(44100);
    w.U32(44100 * 8);
    w.U16(8);
    w.U16(32);
    w.U16(22);
    w.U16(32);
    w.U32(3);
    // The sub-format begins with the same tag that a plain float file uses; guidTail completes its
    // 16 bytes.
    w.U16(3);
    const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    w.Raw(guidTail, sizeof guidTail);
    w.Chunk("junk", {9});
    w.Chunk("data", FloatBytes({0.1f, -0.1f, 0.2f, -0.2f}));
    std::string error;
    auto clip = AudioClip::Decode(w.Finish(), "stereo.wav", &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->channels(), 2);
    // Four interleaved floats in two channels are two frames. Sample takes the frame first and
    // then the channel, so frame 1 holds 0.2 and -0.2.
    EXPECT_EQ(clip->samples(), 2);
    EXPECT_FLOAT_EQ(clip->length(), 2.0f / 44100.0f);
    EXPECT_FLOAT_EQ(clip->Sample(1, 0), 0.2f);
    EXPECT_FLOAT_EQ(clip->Sample(1, 1), -0.2f);
}

TEST(AudioClipTest, MissingFinalPadByteIsTolerated) {
    WavBuilder w;
    w.Header();
    w.Fmt(1, 1, 8000, 8);
    w.Chunk("data", {255, 128, 0}); // odd: the builder adds the pad and counts it
    auto bytes = w.Finish();
    // The header still counts the pad byte, so the file is now one byte shorter than it declares.
    // All three samples are there, and it must load.
    bytes.pop_back();
    std::string error;
    auto clip = AudioClip::Decode(bytes, "pad.wav", &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->samples(), 3);
    EXPECT_FLOAT_EQ(clip->Sample(2, 0), -1.0f);
}

TEST(AudioClipTest, LengthIsFramesOverRate) {
    // The 96000 values are 48000 stereo frames, and 48000 / 32000 is 1.5 s. A null error pointer
    // is allowed.
    auto clip = AudioClip::Decode(WavBuilder::Pcm16(std::vector<std::int16_t>(48000 * 2, 0), 2, 32000), "l.wav",
                                  nullptr);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 48000);
    EXPECT_FLOAT_EQ(clip->length(), 1.5f);
}

struct BadCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    std::vector<std::uint8_t> (*make)();
    const char* message;
};

// Builds a file with the given format and 16 zero bytes of data. The layout around the format is
// complete, so a refusal must come from the format values.
std::vector<std::uint8_t> WithFmt(std::uint16_t tag, int channels, int rate, int bits) {
    WavBuilder w;
    w.Header();
    w.Fmt(tag, channels, rate, bits);
    w.Chunk("data", std::vector<std::uint8_t>(16, 0));
    return w.Finish();
}

TEST(AudioClipTest, MalformedFilesGiveClearErrors) {
    const std::vector<BadCase> cases = {
        {"empty", [] { return std::vector<std::uint8_t>{}; }, "not a RIFF/WAVE file"},
        {"riff of something else",
         [] {
             auto b = WavBuilder::Pcm16({1, 2}, 1, 8000);
             // Bytes 8 to 11 hold the form type, which follows the RIFF tag and the size.
             std::memcpy(b.data() + 8, "AVI ", 4);
             return b;
         },
         "not a RIFF/WAVE file"},
        {"cut in the data",
         [] {
             auto b = WavBuilder::Pcm16({1, 2, 3, 4, 5, 6}, 1, 8000);
             // Takes 3 of the 12 data bytes away while the header still declares them all.
             b.erase(b.end() - 3, b.end());
             return b;
         },
         "truncated"},
        {"data chunk longer than the file",
         [] {
             WavBuilder w;
             w.Header();
             w.Fmt(1, 1, 8000, 16);
             w.Tag("data");
             w.U32(1000);
             w.U16(7);
             return w.Finish();
         },
         "chunk 'data' declares 1000 bytes, 2 left"},
        {"adpcm", [] { return WithFmt(2, 1, 8000, 4); }, "unsupported format tag 2"},
        {"six channels", [] { return WithFmt(1, 6, 8000, 16); }, "unsupported channel count 6"},
        {"12-bit", [] { return WithFmt(1, 1, 8000, 12); }, "unsupported PCM bit depth 12"},
        {"64-bit float", [] { return WithFmt(3, 1, 8000, 64); }, "unsupported float bit depth 64"},
        {"rate 0", [] { return WithFmt(1, 1, 0, 16); }, "bad sample rate 0"},
        {"bad block align",
         [] {
             auto b = WithFmt(1, 2, 8000, 16);
             // The offset is 12 bytes of RIFF header, 8 of chunk header and 12 of fields before
             // it. Two channels of 16 bits need a block of 4, so 3 contradicts the rest.
             b[32] = 3; // block align field of the fmt chunk
             return b;
         },
         "block align 3 does not match 2 channels of 16 bits"},
        {"no data",
         [] {
             WavBuilder w;
             w.Header();
             w.Fmt(1, 1, 8000, 16);
             return w.Finish();
         },
         "no data chunk"},
        {"no fmt",
         [] {
             WavBuilder w;
             w.Header();
             w.Chunk("LIST", {1, 2});
             return w.Finish();
         },
         "no fmt chunk"},
        {"data before fmt",
         [] {
             WavBuilder w;
             w.Header();
             w.Chunk("data", {0, 0});
             w.Fmt(1, 1, 8000, 16);
             return w.Finish();
         },
         "data chunk before fmt chunk"},
        {"short fmt",
         [] {
             WavBuilder w;
             w.Header();
             w.Chunk("fmt ", {1, 0, 1, 0});
             return w.Finish();
         },
         "fmt chunk too short"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(AudioClip::Decode(c.make(), "bad.wav", &error), nullptr) << c.label;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(error.rfind("bad.wav: ", 0), 0u) << c.label << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
    }
}

// Random bytes, every truncation and random corruptions of a valid file: never a crash, and
// either a clip or an error naming the file.
TEST(AudioClipTest, FuzzedInputNeverCrashes) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<std::int16_t> pcm(300);
    for (auto& s : pcm) s = static_cast<std::int16_t>(rng());
    const auto valid = WavBuilder::Pcm16(pcm, 2, 44100);
    auto check = [](const std::vector<std::uint8_t>& bytes, const char* what) {
        std::string error;
        auto clip = AudioClip::Decode(bytes, "fuzz.wav", &error);
        if (clip) {
            EXPECT_TRUE(error.empty());
            // The smallest sample takes one byte, so a clip can never hold more samples than the
            // file has bytes. This would catch a decoder that believes a damaged size field.
            EXPECT_LE(clip->samples() * clip->channels() * 1, static_cast<std::int64_t>(bytes.size()));
        } else {
            EXPECT_EQ(error.rfind("fuzz.wav: ", 0), 0u) << what;
        }
    };
    for (std::size_t n = 0; n < valid.size(); ++n)
        check(std::vector<std::uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n)), "cut");
    for (int i = 0; i < 3000; ++i) {
        auto bytes = valid;
        const int flips = 1 + static_cast<int>(rng() % 8);
        // Overwrites one to eight bytes within the first 64, where the headers are; damage further
        // on would mostly just change samples.
        for (int f = 0; f < flips; ++f) bytes[rng() % 64 % bytes.size()] = static_cast<std::uint8_t>(rng());
        check(bytes, "flipped");
        std::vector<std::uint8_t> noise(rng() % 128);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        // Odd rounds get the two file marks when there is room for them, so that the noise passes
        // the first check and reaches the chunk reader.
        if (noise.size() >= 12 && (i & 1)) {
            std::memcpy(noise.data(), "RIFF", 4);
            std::memcpy(noise.data() + 8, "WAVE", 4);
        }
        check(noise, "noise");
    }
}

TEST(AudioClipTest, LoadFromFileNamesThePath) {
    std::string error;
    EXPECT_EQ(AudioClip::LoadFromFile("/nonexistent/dir/x.wav", &error), nullptr);
    EXPECT_EQ(error, "/nonexistent/dir/x.wav: cannot open file");

    const std::string path = ::testing::TempDir() + "/audioclip_garbage.wav";
    {
        // The inner block closes the stream, which puts the bytes on disk before the file is
        // loaded.
        std::ofstream out(path, std::ios::binary);
        // Proper marks and a matching size of 4, but no chunks at all, so the file opens and then
        // fails to decode.
        const char image[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
        out.write(image, sizeof image);
    }
    EXPECT_EQ(AudioClip::LoadFromFile(path, &error), nullptr);
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
}

// Deferred loads read the samples later, and must give what an eager load gives: the same
// samples, the same length, and the same error for a broken file.
TEST(AudioClipTest, DeferredLoadMatchesEagerLoad) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> image;
    };
    std::vector<std::int16_t> pcm(5000);
    // The cast wraps to 16 bits, so neighbouring samples differ and a shifted read would not
    // compare equal.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i * 37 - 20000);
    WavBuilder late; // fmt and data behind a chunk bigger than what a deferred load reads first
    late.Header();
    late.Chunk("LIST", std::vector<std::uint8_t>(9000, 7));
    late.Fmt(1, 1, 8000, 16);
    late.Chunk("data", {0x00, 0x40, 0x00, 0xC0});
    auto cut = WavBuilder::Pcm16(pcm, 2, 44100);
    // The sizes in the headers stay as they were, so the data now ends 10 bytes early.
    cut.resize(cut.size() - 10);
    const std::vector<Case> cases = {
        {"stereo 16-bit", WavBuilder::Pcm16(pcm, 2, 44100)},
        {"mono 16-bit", WavBuilder::Pcm16(pcm, 1, 22050)},
        {"headers far in", late.Finish()},
        {"truncated", cut},
        {"no data", WithFmt(1, 1, 8000, 16)},
    };
    const std::string path = ::testing::TempDir() + "/audioclip_deferred.wav";
    for (const Case& c : cases) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.image.data()), static_cast<std::streamsize>(c.image.size()));
        }
        std::string eagerError, deferredError;
        auto eager = AudioClip::LoadFromFile(path, &eagerError);
        // Only the load happens in deferred mode. The switch is put back before any check can
        // leave the test.
        AudioClip::SetDeferredDecode(true);
        auto deferred = AudioClip::LoadFromFile(path, &deferredError);
        AudioClip::SetDeferredDecode(false);
        EXPECT_EQ(deferredError, eagerError) << c.label;
        ASSERT_EQ(deferred == nullptr, eager == nullptr) << c.label;
        // Both loads failed with the same error, so there is nothing further to compare.
        if (!eager) continue;
        EXPECT_EQ(deferred->samples(), eager->samples()) << c.label;
        EXPECT_EQ(deferred->channels(), eager->channels()) << c.label;
        EXPECT_EQ(deferred->frequency(), eager->frequency()) << c.label;
        const auto n = static_cast<std::size_t>(eager->samples() * eager->channels());
        ASSERT_GT(n, 0u) << c.label;
        // Asking the deferred clip for its data makes it read the file, which must still be the
        // one written in this round. The samples have to match bit for bit, and the clip then
        // counts as decoded.
        EXPECT_EQ(std::memcmp(deferred->data(), eager->data(), n * sizeof(float)), 0) << c.label;
        EXPECT_TRUE(deferred->decoded()) << c.label;
    }
}

TEST(AudioClipTest, DeferredClipWhoseFileWentAwayIsSilent) {
    const std::string path = ::testing::TempDir() + "/audioclip_gone.wav";
    {
        const auto image = WavBuilder::Pcm16({1000, -1000, 2000}, 1, 8000);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    AudioClip::SetDeferredDecode(true);
    std::string error;
    auto clip = AudioClip::LoadFromFile(path, &error);
    AudioClip::SetDeferredDecode(false);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_FALSE(clip->decoded());
    // The file goes after the headers were read but before any sample was. The clip must keep its
    // length of 3 and give zeros instead of failing.
    std::remove(path.c_str());
    ASSERT_EQ(clip->samples(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(clip->Sample(i, 0), 0.0f) << i;
}

} // namespace
