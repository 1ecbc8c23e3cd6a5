/*
 * These tests drive a sound player that reads a JSON table of named sounds and starts their clips
 * as voices on an audio mixer. Fake clip loaders supply constant samples, so one mixed frame shows
 * which clip sounds and at what gain. The fixture loads a small table of its own and collects log
 * lines, while the table tests build a player themselves and feed it broken, damaged and shipped
 * tables. Log sink, trace listener, random state and scene are global, so the tests set them up
 * for themselves and clear the sink when done.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Trace.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "platform/desktop/DesktopAudioPlayer.h"

using engine::AudioClip;
using engine::AudioMixer;

namespace {

// Clips whose every sample is the number in their name ("0.5"), so the output tells which one plays.
std::shared_ptr<const AudioClip> LevelClip(const std::string& path) {
    // The text after the last slash is the level: "t/0.5" gives "0.5" and then 0.5. A path without
    // a slash is parsed whole, because npos + 1 wraps to 0.
    const float level = std::stof(path.substr(path.rfind('/') + 1));
    return AudioClip::Create(path, 1, 48000, std::vector<float>(4800, level));
}

// Each entry serves one rule: "beep" has a single clip and no pitch range, "multi" has three
// variations but only two voices, and "wobble" varies in pitch alone.
const char* kTable = R"({
  "beep":  { "clips": ["t/0.5"], "volume": 0.5 },
  "multi": { "clips": ["t/0.1", "t/0.2", "t/0.3"], "voices": 2 },
  "wobble": { "clips": ["t/0.4"], "pitch": [0.5, 1.5] }
})";

class AudioPlayerTest : public ::testing::Test {
protected:
    // The player is given the mixer's address, so the mixer is declared first and is destroyed
    // after the player.
    AudioMixer mixer;
    DesktopAudioPlayer player{&mixer, LevelClip};
    std::vector<std::string> logs;

    void SetUp() override {
        engine::Log::SetLevel(engine::LogLevel::debug);
        // The sink captures this fixture, so TearDown must remove it before the fixture goes away.
        // It is set before the table loads, so complaints about the table land in logs too.
        engine::Log::SetSink([this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
        ASSERT_TRUE(player.LoadTableText(kTable, "table.json"));
        EXPECT_TRUE(logs.empty());
    }
    void TearDown() override {
        engine::Log::SetSink(nullptr);
        engine::Log::SetLevel(engine::LogLevel::info);
        engine::Trace::SetListener(nullptr);
    }
    float Out() {
        // One frame takes two floats here, and the first stands for the output.
        float buf[2];
        mixer.Mix(buf, 1);
        return buf[0];
    }
};

TEST_F(AudioPlayerTest, PlaysAtTheConfiguredVolumeAndMaster) {
    player.PlaySound("beep");
    // Sample 0.5 times the entry's volume 0.5 gives 0.25 at the starting master volume.
    EXPECT_FLOAT_EQ(Out(), 0.25f);
    player.SetMasterVolume(0.0f); // mutes what already plays
    EXPECT_EQ(Out(), 0.0f);
    EXPECT_EQ(player.GetMasterVolume(), 0.0f);
    // The voice was muted and not stopped, so the same 0.25 returns without a new PlaySound.
    player.SetMasterVolume(1.0f);
    EXPECT_FLOAT_EQ(Out(), 0.25f);
    // NaN is not kept as a volume; it reads back as 0, which is silence.
    player.SetMasterVolume(std::nanf(""));
    EXPECT_EQ(player.GetMasterVolume(), 0.0f);
}

TEST_F(AudioPlayerTest, VariationsFollowTheSharedRandom) {
    auto run = [this] {
        // Reseeding at the start of each run makes both runs draw from the same random sequence,
        // although the second begins with voices left over from the first.
        engine::Random::InitState(7);
        std::vector<int> picks;
        for (int i = 0; i < 30; ++i) {
            player.PlaySound("multi");
            picks.push_back(player.lastStarted()->variation);
        }
        return picks;
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Equal runs alone would also pass if one clip were picked every time, so each of the three
    // variations must turn up among the 30 picks.
    for (int v = 0; v < 3; ++v) EXPECT_NE(std::count(first.begin(), first.end(), v), 0) << "variation " << v;

    engine::Random::InitState(3);
    // An unchanged generator state proves that a sound without choices takes no number, so playing
    // it can't shift what other users of the shared random get.
    const auto before = engine::Random::GetState();
    player.PlaySound("beep"); // one clip, one pitch: no draw
    EXPECT_EQ(engine::Random::GetState(), before);
    player.PlaySound("wobble");
    EXPECT_GE(player.lastStarted()->pitch, 0.5f);
    EXPECT_LE(player.lastStarted()->pitch, 1.5f);
}

TEST_F(AudioPlayerTest, VoiceLimitAndStopAll) {
    for (int i = 0; i < 3; ++i) player.PlaySound("multi");
    player.PlaySound("beep");
    // Three starts against a limit of two voices leave two playing. With the one "beep" the mixer
    // holds 3.
    EXPECT_EQ(player.PlayingCount("multi"), 2);
    EXPECT_EQ(mixer.ActiveVoiceCount(), 3);
    player.StopAllOfSound("multi");
    EXPECT_EQ(player.PlayingCount("multi"), 0);
    EXPECT_FLOAT_EQ(Out(), 0.25f); // the other name plays on
    // Stopping a name that no longer plays, a name not in the table, or a playlist that was not
    // started must leave "beep" alone.
    player.StopAllOfSound("multi");
    player.StopAllOfSound("nothing");
    player.StopPlaylist();
    EXPECT_EQ(player.PlayingCount("beep"), 1);
}

TEST_F(AudioPlayerTest, UnknownNamesDoNothingAndSayItOnce) {
    for (int i = 0; i < 3; ++i) player.PlaySound("sfx_nothing");
    EXPECT_EQ(mixer.ActiveVoiceCount(), 0);
    // Three failed starts share one log line. ASSERT ends the test here if the count is off, so
    // logs[0] is not read from an empty list.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("sfx_nothing"), std::string::npos);
}

TEST_F(AudioPlayerTest, EveryStartIsTracedAndPositionRecorded) {
    std::vector<std::string> traced;
    engine::Trace::SetListener([&](const nlohmann::json& j) {
        // The listener keeps sound events only, so other traced events don't disturb the
        // comparison below.
        if (j["event"] == "sound") traced.push_back(j["name"]);
    });
    engine::SceneRuntime::Reset();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("PlayerTest"));
    engine::GameObject* parent = engine::GameObject::Create("Parent");
    engine::GameObject* child = engine::GameObject::Create("Child");
    child->transform()->SetParent(parent->transform(), false);
    parent->transform()->localPosition = {1, 2, 3};
    child->transform()->localPosition = {0, 0, 4};

    player.PlaySound("beep", child->transform());
    ASSERT_TRUE(player.lastStarted()->positioned);
    // The position is the world position: parent (1, 2, 3) plus child offset (0, 0, 4) is (1, 2,
    // 7).
    EXPECT_EQ(player.lastStarted()->position, engine::Vector3(1, 2, 7));
    player.PlaySound("multi", nullptr);
    EXPECT_FALSE(player.lastStarted()->positioned);
    player.PlaySound("unknown");
    // The sound started without a transform is traced like the positioned one, but the unknown
    // name started nothing and leaves no event.
    EXPECT_EQ(traced, (std::vector<std::string>{"beep", "multi"}));
    engine::SceneRuntime::Reset();
}

TEST(AudioPlayerTableTest, BadEntriesAreReportedAndSkipped) {
    AudioMixer mixer;
    DesktopAudioPlayer player(&mixer, [](const std::string& p) -> std::shared_ptr<const AudioClip> {
        // A null clip stands for a file that failed to load.
        if (p == "t/missing") return nullptr;
        return AudioClip::Create(p, 1, 48000, {0.5f});
    });
    std::vector<std::string> logs;
    engine::Log::SetSink([&](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
    EXPECT_FALSE(player.LoadTableText("[1, 2", "broken.json"));
    // This text is valid JSON but an array, and it is refused with the same message as text that
    // doesn't parse.
    EXPECT_FALSE(player.LoadTableText("[1, 2]", "list.json"));
    // Bad entries don't fail the load: it returns true, and each entry is dropped or repaired by
    // itself.
    EXPECT_TRUE(player.LoadTableText(R"({
      "a": 5,
      "b": { "volume": 0.5 },
      "c": { "clips": ["t/missing", "../escape", 7] },
      "d": { "clips": ["t/ok"], "volume": 3, "pitch": [2, 1], "voices": 0 }
    })", "t.json"));
    engine::Log::SetSink(nullptr);
    const std::vector<std::string> expected = {
        "broken.json: the sound table is not a JSON object",
        "list.json: the sound table is not a JSON object",
        "t.json: sound 'a': is not an object, left out",
        "t.json: sound 'b': needs a \"clips\" array, left out",
        "t.json: sound 'c': clip 't/missing' did not load, skipped",
        "t.json: sound 'c': clip \"../escape\" is not a relative resource path, skipped",
        "t.json: sound 'c': clip 7 is not a relative resource path, skipped",
        "t.json: sound 'c': no playable clip, left out",
        "t.json: sound 'd': volume must be a number 0..1, using 1",
        "t.json: sound 'd': pitch must be [min, max] with 0 < min <= max <= 8, using [1, 1]",
        "t.json: sound 'd': voices must be an integer 1..16, using 4",
    };
    // The whole list is compared, so the order counts as well: entries from a to d, the clips of c
    // as listed, then volume, pitch and voices of d.
    EXPECT_EQ(logs, expected);
    EXPECT_FALSE(player.HasSound("c"));
    ASSERT_TRUE(player.HasSound("d"));
    player.PlaySound("d");
    float buf[2];
    mixer.Mix(buf, 1);
    // The rejected volume 3 became 1, so the sample 0.5 comes out unchanged.
    EXPECT_FLOAT_EQ(buf[0], 0.5f);
}

// Every truncation of the shipped table, and random bytes in it: a clear outcome, never a crash.
TEST(AudioPlayerTableTest, DamagedTablesNeverCrash) {
    std::string text;
    ASSERT_TRUE(engine::Resources::ReadFile(DesktopAudioPlayer::DefaultTablePath(), text));
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    auto clips = [](const std::string& p) { return AudioClip::Create(p, 1, 48000, {0.5f}); };
    std::uint32_t seed = 99;
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same damage on every
    // run, so a failure can be repeated.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Lengths grow from 0 in steps of 7, so the empty text is tried first and the cuts are spread
    // over the whole table.
    for (std::size_t n = 0; n < text.size(); n += 7) {
        AudioMixer mixer;
        DesktopAudioPlayer player(&mixer, clips);
        player.LoadTableText(text.substr(0, n), "cut.json");
        std::string noisy = text;
        for (int k = 0; k < 4; ++k) noisy[next() % noisy.size()] = static_cast<char>(next());
        player.LoadTableText(noisy, "noisy.json");
        // The damage may have removed this sound or left it intact; starting and stopping it must
        // work either way.
        player.PlaySound("sfx_jump");
        player.StopAllOfSound("sfx_jump");
    }
    engine::Log::SetSink(nullptr);
}

// The shipped table names every sound the game's code plays.
TEST(AudioPlayerTableTest, ShippedTableConfiguresEveryGameSound) {
    AudioMixer mixer;
    std::vector<std::string> paths;
    DesktopAudioPlayer player(&mixer, [&](const std::string& p) {
        // The loader notes each requested path and returns a made-up clip, so the check covers the
        // table and not the audio files.
        paths.push_back(p);
        return AudioClip::Create(p, 1, 48000, {0.5f});
    });
    std::vector<std::string> logs;
    engine::Log::SetSink([&](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
    ASSERT_TRUE(player.LoadTable(DesktopAudioPlayer::DefaultTablePath()));
    engine::Log::SetSink(nullptr);
    EXPECT_TRUE(logs.empty()) << logs.front();
    for (const char* name : {"sfx_changelane", "sfx_collectable_crown", "sfx_collectable_diamond", "sfx_colorswitch",
                             "sfx_death", "sfx_exit", "sfx_glide", "sfx_hammer", "sfx_jump", "sfx_laser",
                             "sfx_levelwin", "sfx_rotate"})
        EXPECT_TRUE(player.HasSound(name)) << name;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    for (const auto& p : paths) EXPECT_EQ(p.rfind("Sound/Sfx/", 0), 0u) << p;
}

} // namespace
