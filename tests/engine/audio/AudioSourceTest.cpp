/*
 * Drives an AudioSource through a scene and the null audio device, so playback is checked without
 * sound hardware or a wall clock. Time is stepped in sixtieths of a second, which lets every
 * expected position be worked out by hand. Results are read from the source's own state, from the
 * peak of the last mix and from the mixer's count of active voices. The scene runtime and the
 * audio system are global, so the fixture resets both before and after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "WavBuilder.h"

using namespace engine;

namespace {

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        Audio::Shutdown();
        SceneManager::SetActiveScene(SceneManager::CreateScene("AudioTest"));
    }
    void TearDown() override {
        SceneRuntime::Reset();
        Audio::Shutdown();
    }
    // Steps n fixed frames of simulated time: 90 frames are 1.5 s of audio, however long the test
    // takes to run.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Audio::Advance(1.0 / 60.0);
    }
    // The cast is to a reference, so a device other than the null one throws std::bad_cast here
    // instead of giving a null pointer.
    static float Peak() { return dynamic_cast<NullAudioDevice&>(Audio::device()).lastPeak(); }
    // A constant 0.5 mono clip of the given seconds at 44.1 kHz.
    static std::shared_ptr<AudioClip> Tone(double seconds, int rate = 44100) {
        // The sample count is cut to a whole number: 0.5 s at 44100 Hz makes 22050 samples.
        return AudioClip::Create("tone", 1, rate, std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.5f));
    }
    // The clip is assigned after AddComponent, so the source is enabled without one and has
    // nothing to start by itself. Tests that use this helper have to start playback explicitly.
    AudioSource* NewSource(std::shared_ptr<AudioClip> clip) {
        GameObject* go = GameObject::Create("Speaker");
        auto* s = go->AddComponent<AudioSource>();
        s->clip = std::move(clip);
        return s;
    }
};

TEST_F(AudioSourceTest, TimeFollowsSimulatedFrames) {
    AudioSource* s = NewSource(Tone(4));
    EXPECT_FALSE(s->isPlaying()); // no clip when it was enabled
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    Frames(90);
    EXPECT_NEAR(s->time(), 1.5f, 1e-5f);
    // Positions count samples of the clip: 1.5 s * 44100 = 66150.
    EXPECT_EQ(s->timeSamples(), 66150);
    EXPECT_FLOAT_EQ(Peak(), 0.5f);
}

TEST_F(AudioSourceTest, PauseSeekAndResume) {
    AudioSource* s = NewSource(Tone(4));
    s->Play();
    Frames(30);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    Frames(30);
    // Only the 30 frames before the pause count, 30 / 60 = 0.5 s; the 30 after it leave the
    // position alone and mix to silence.
    EXPECT_NEAR(s->time(), 0.5f, 1e-5f);
    EXPECT_EQ(Peak(), 0.0f);
    s->SetTime(2.0f);
    EXPECT_FLOAT_EQ(s->time(), 2.0f);
    s->Play(); // continues a paused source where it stands
    Frames(30);
    EXPECT_NEAR(s->time(), 2.5f, 1e-5f);
    s->Pause();
    s->UnPause();
    Frames(6);
    EXPECT_NEAR(s->time(), 2.6f, 1e-5f);
}

TEST_F(AudioSourceTest, TimeSetWhileStoppedIsWherePlayStarts) {
    AudioSource* s = NewSource(Tone(4));
    s->SetTime(3.0f);
    EXPECT_FLOAT_EQ(s->time(), 3.0f);
    s->Play();
    Frames(15);
    EXPECT_NEAR(s->time(), 3.25f, 1e-5f);
    s->Play(); // playing: starts over
    Frames(15);
    EXPECT_NEAR(s->time(), 0.25f, 1e-5f);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    s->SetTime(99.0f); // clamped to the clip
    // The clamp stops short of the clip's end: the time stays strictly below 4 s, yet within its
    // last hundredth.
    EXPECT_LT(s->time(), 4.0f);
    EXPECT_GT(s->time(), 3.99f);
    s->SetTime(-1.0f);
    EXPECT_EQ(s->time(), 0.0f);
}

TEST_F(AudioSourceTest, EndsOrLoops) {
    AudioSource* once = NewSource(Tone(0.5));
    AudioSource* looped = NewSource(Tone(0.5));
    looped->loop = true;
    once->Play();
    looped->Play();
    Frames(45); // 0.75 s
    EXPECT_FALSE(once->isPlaying());
    EXPECT_EQ(once->time(), 0.0f);
    EXPECT_TRUE(looped->isPlaying());
    // 0.75 s through a 0.5 s clip wraps once and stands 0.25 s into the second pass.
    EXPECT_NEAR(looped->time(), 0.25f, 1e-4f);
    // The voice that ran out no longer counts as active, which leaves the looping one.
    EXPECT_EQ(Audio::mixer().ActiveVoiceCount(), 1);
}

TEST_F(AudioSourceTest, FieldWritesReachTheMixer) {
    AudioSource* s = NewSource(Tone(4));
    s->Play();
    s->volume = 0.5f;
    Frames(1);
    // The clip's constant 0.5 times the volume 0.5, written after Play and heard in the next
    // frame.
    EXPECT_FLOAT_EQ(Peak(), 0.25f);
    s->mute = true;
    Frames(30);
    EXPECT_EQ(Peak(), 0.0f);
    EXPECT_NEAR(s->time(), 0.5f + 1 / 60.0f, 1e-5f); // muted, still moving
    s->mute = false;
    s->pitch = 2.0f;
    Frames(30);
    // At pitch 2, 30 frames move the position by a whole second instead of half a one, from 31/60
    // s to 91/60 s.
    EXPECT_NEAR(s->time(), 1.5f + 1 / 60.0f, 1e-5f);
    s->clip = Tone(1); // a new clip stops the old one
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(Audio::mixer().ActiveVoiceCount(), 0);
}

TEST_F(AudioSourceTest, EnableDisableAndDestroy) {
    GameObject* go = GameObject::Create("Music");
    // Deactivated before the component is added, so that the clip is already in place when the
    // source is first enabled. That order is what lets playOnAwake start it.
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = Tone(2);
    go->SetActive(true); // playOnAwake
    EXPECT_TRUE(s->isPlaying());
    go->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    s->playOnAwake = false;
    go->SetActive(true);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    Object::Destroy(go);
    // The voice count is read only after the frame's end has been run on the destroyed object.
    SceneRuntime::EndOfFrame();
    EXPECT_EQ(Audio::mixer().ActiveVoiceCount(), 0);
}

TEST_F(AudioSourceTest, RegisteredFieldsAndMethods) {
    AudioSource* s = NewSource(Tone(2));
    const TypeInfo* t = Registry::Find("AudioSource");
    ASSERT_NE(t, nullptr);
    for (const char* f : {"clip", "volume", "pitch", "loop", "playOnAwake", "mute", "time", "enabled"})
        EXPECT_NE(t->FindField(f), nullptr) << f;
    EXPECT_TRUE(Registry::SetFloat(s, "volume", 0.25f));
    EXPECT_EQ(s->volume, 0.25f);
    EXPECT_TRUE(Registry::SetFloat(s, "time", 1.0f));
    EXPECT_TRUE(Registry::Invoke(s, "Play"));
    EXPECT_TRUE(s->isPlaying());
    // No frame has been advanced since Play, so the position is still exactly the one set by name
    // while the source was stopped.
    EXPECT_FLOAT_EQ(s->time(), 1.0f);
    EXPECT_TRUE(Registry::Invoke(s, "Pause"));
    EXPECT_TRUE(s->isPaused());
    EXPECT_STREQ(Registry::TypeNameOf(s), "AudioSource");
}

TEST_F(AudioSourceTest, WavFilesLoadThroughResources) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "audio_resources";
    std::filesystem::create_directories(dir / "Sound");
    {
        const auto good = WavBuilder::Pcm16({16384, -16384, 0, 0}, 1, 22050);
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // flushed to disk before anything loads them.
        std::ofstream(dir / "Sound" / "good.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
        std::ofstream(dir / "Sound" / "bad.wav", std::ios::binary) << "RIFF....WAVEjunk";
    }
    Resources::SetRoot(dir.string());
    std::vector<std::string> errors;
    // The sink captures the local error list by reference, so it must be removed before the test
    // returns.
    Log::SetSink([&](LogLevel level, std::string_view msg) {
        if (level >= LogLevel::warning) errors.emplace_back(msg);
    });
    auto good = Resources::Load<AudioClip>("Sound/good");
    auto bad = Resources::Load<AudioClip>("Sound/bad");
    Log::SetSink(nullptr);
    Resources::UnloadAll();
    Resources::SetRoot("");
    // The checks wait until the sink and the resource root are restored: a failing ASSERT returns
    // at once and would otherwise leave that global state to later tests.
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->frequency(), 22050);
    // 16-bit samples scale by 32768, so 16384 reads as 0.5.
    EXPECT_FLOAT_EQ(good->Sample(0, 0), 0.5f);
    EXPECT_EQ(bad, nullptr);
    bool named = false;
    for (const auto& e : errors) named |= e.find("bad.wav") != std::string::npos;
    EXPECT_TRUE(named) << "no error names the broken file";
}

} // namespace
