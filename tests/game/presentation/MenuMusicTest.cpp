/*
 * Drives the menu music player through song switches, cross-fades, fade-outs, muting and missing
 * files, using real WAV files in a temporary folder. No frame loop runs: the fixture wires two
 * audio sources to the player, and Run calls Tick by hand while only unscaled time moves. Songs
 * are built from the level catalogue in Startup, so a test edits the levels or the files first,
 * then calls Startup, then switches songs. The first switch after Startup lands on source2, so b
 * is heard first and a second.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/presentation/MenuMusic.h"

using engine::AudioSource;
using engine::GameObject;

namespace {

// A short mono 16-bit WAV.
void WriteWav(const std::filesystem::path& file) {
    // 480 frames at 48000 Hz last 10 ms and take 960 bytes of sample data.
    const std::uint32_t frames = 480, rate = 48000;
    std::vector<std::int16_t> samples(frames, 1000);
    std::ofstream out(file, std::ios::binary);
    // Both helpers write the number in the host's byte order, so the header relies on a
    // little-endian machine, as WAV fields are little-endian.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts all bytes after this field: 36 of remaining header plus 960 of samples,
    // 996 here.
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second: 48000 frames of one 2-byte sample, 96000. It has to agree with the frame
    // size and bit depth written next.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    out.write(reinterpret_cast<const char*>(samples.data()), frames * 2);
}

class MenuMusicTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    MenuMusic* music = nullptr;
    GameManager* gm = nullptr;
    // a is wired as source1 and b as source2. Which of them is active changes with each switch.
    AudioSource* a = nullptr;
    AudioSource* b = nullptr;
    // Collects warnings as well as errors, so an empty list means that neither was logged.
    std::vector<std::string> errors;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("MusicTest"));
        // The test's name is part of the folder name, so one test's removed or added songs can't
        // show up in another's.
        dir = std::filesystem::temp_directory_path() /
              ("vorlen_menumusic_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "Sound/Music");
        for (const char* song : {"Level1_loop", "Level2_loop", "Level3_loop", "Level_ComingSoon"})
            WriteWav(dir / "Sound/Music" / (std::string(song) + ".wav"));
        // Songs cached by an earlier test would hide this test's files.
        engine::Resources::UnloadAll();
        engine::Resources::SetRoot(dir.string());
        engine::Resources::SetGeneratedRoot(dir.string());
        // The sink captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view m) {
            if (level >= engine::LogLevel::warning) errors.emplace_back(m);
        });
        engine::Time::Reset();

        gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
        // Three levels match the three numbered songs written above. Startup makes one song entry
        // for each level.
        gm->levels.resize(3);
        GameManager::Instance = gm;
        GameObject* go = GameObject::Create("MenuMusic");
        a = GameObject::Create("Source1")->AddComponent<AudioSource>();
        b = GameObject::Create("Source2")->AddComponent<AudioSource>();
        for (AudioSource* s : {a, b}) {
            // With playOnAwake off, a playing source proves that the music player started it.
            // Looping keeps a 10 ms clip from simply running out.
            s->playOnAwake = false;
            s->loop = true;
        }
        music = go->AddComponent<MenuMusic>();
        music->source1.source = a;
        music->source2.source = b;
        music->Initialize();
    }
    void TearDown() override {
        // Both static pointers are cleared along with the scene, so the next test can't reach this
        // test's objects through them.
        MenuMusic::Instance = nullptr;
        GameManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        engine::Resources::UnloadAll();
        engine::Resources::SetRoot("");
        engine::Resources::SetGeneratedRoot("");
        engine::Log::SetSink(nullptr);
        engine::Time::Reset();
        std::filesystem::remove_all(dir);
    }
    // Frames of unscaled time while the game itself stands still.
    void Run(float seconds, float frame = 0.125f) {
        // Scaled time stays at zero, as in a paused game, so a fade that used deltaTime would
        // never move and the volume checks would fail.
        engine::Time::deltaTime = 0;
        engine::Time::unscaledDeltaTime = frame;
        // The small tolerance guards against an extra tick from rounding. Run(0.5f) ticks at t =
        // 0, 0.125, 0.25 and 0.375, which is four ticks or exactly 0.5 s.
        for (float t = 0; t < seconds - 1e-6f; t += frame) music->Tick();
    }
    // Returns an empty string when the source has no clip. The tests search this name for the
    // song's name instead of comparing the two for equality.
    static std::string Song(const AudioSource* s) { return s->clip ? s->clip->name() : std::string(); }
};

TEST_F(MenuMusicTest, SongsFollowTheCatalogue) {
    // The song number is the level index plus one. Music wins over notYetAvailable, as row two
    // shows; only a level that is not yet available and has no music gets the coming-soon song.
    struct { bool notYetAvailable, hasMusic; const char* song; } cases[] = {
        {false, false, "Level1_loop"}, {true, true, "Level2_loop"}, {true, false, "Level_ComingSoon"}};
    for (int i = 0; i < 3; ++i) {
        gm->levels[static_cast<std::size_t>(i)].notYetAvailable = cases[i].notYetAvailable;
        gm->levels[static_cast<std::size_t>(i)].hasMusic = cases[i].hasMusic;
    }
    music->Startup();
    ASSERT_EQ(music->songs.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(music->songs[static_cast<std::size_t>(i)], cases[i].song) << i;
}

TEST_F(MenuMusicTest, ASwitchStartsTheOtherSourceSilentAndClampsTheIndex) {
    music->Startup();
    // Three levels allow indices 0 to 2, so -4 becomes 0 and plays Level1, and 99 becomes 2 and
    // plays Level3. In the last case the flag is true, and index 0 gives the coming-soon song
    // instead of Level1.
    struct { int index; bool follow; const char* file; } cases[] = {
        {1, false, "Level2_loop"}, {-4, false, "Level1_loop"}, {99, false, "Level3_loop"}, {0, true, "Level_ComingSoon"}};
    for (const auto& c : cases) {
        // The two sources swap roles on each switch: the one that was active must become the one
        // fading out.
        MenuMusic::MusicSource* before = music->activeSource;
        music->SwitchSong(c.index, c.follow);
        EXPECT_NE(music->activeSource, before);
        EXPECT_EQ(music->nonActiveSource, before);
        AudioSource* s = music->activeSource->source.get();
        EXPECT_NE(Song(s).find(c.file), std::string::npos) << c.index << " " << Song(s);
        EXPECT_EQ(music->activeSource->loadedSong, s->clip);
        EXPECT_FLOAT_EQ(s->volume, 0.0f);
        EXPECT_TRUE(s->isPlaying());
        // No tick runs between the switches, so each one must set the full half-second timer and a
        // silent start by itself.
        EXPECT_FLOAT_EQ(music->fadeTimer, 0.5f);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(MenuMusicTest, CrossFadeByHandThenTheOldSongIsFreed) {
    music->Startup();
    music->SwitchSong(0, false); // source2 active
    // Lets the first fade finish, so that b starts the next one at full volume.
    Run(0.5f);
    music->SwitchSong(1, false); // source1 active, source2 fading out
    ASSERT_EQ(music->activeSource, &music->source1);
    // Half of the 0.5 s fade has passed, so t is 0.5: the new song is at t and the old one at 1 -
    // t.
    Run(0.25f);
    EXPECT_FLOAT_EQ(a->volume, 0.5f);
    EXPECT_FLOAT_EQ(b->volume, 0.5f);
    Run(0.25f);
    EXPECT_FLOAT_EQ(a->volume, 1.0f);
    EXPECT_FLOAT_EQ(b->volume, 0.0f);
    // The end of the fade frees the old song in both places, the source's clip and loadedSong. A
    // leftover reference in either could keep it in memory.
    EXPECT_EQ(b->clip, nullptr);
    EXPECT_EQ(music->source2.loadedSong, nullptr);
    EXPECT_NE(Song(a).find("Level2_loop"), std::string::npos);
    // More ticks after the fade has ended must leave the volume alone.
    Run(1);
    EXPECT_FLOAT_EQ(a->volume, 1.0f);
}

TEST_F(MenuMusicTest, SwitchingTwiceWithinHalfASecondRestartsTheFadeFromTheNewSong) {
    music->Startup();
    music->SwitchSong(0, false); // source2 fades in
    Run(0.25f);
    EXPECT_FLOAT_EQ(b->volume, 0.5f);
    music->SwitchSong(2, false); // source1 takes over, source2 becomes the one fading out
    EXPECT_EQ(music->nonActiveSource, &music->source2);
    EXPECT_FLOAT_EQ(music->fadeTimer, 0.5f);
    // One tick takes the timer from 0.5 to 0.375, so t is 0.25 and the new song stands at that
    // volume.
    Run(0.125f);
    EXPECT_FLOAT_EQ(a->volume, 0.25f);
    EXPECT_FLOAT_EQ(b->volume, 0.75f); // jumps to 1 - t: the fade restarts from there
    Run(0.375f);
    EXPECT_EQ(b->clip, nullptr);
    EXPECT_NE(Song(a).find("Level3_loop"), std::string::npos);
}

TEST_F(MenuMusicTest, FadeOutHoldsThenFallsThenUnloads) {
    // The arguments are the start volume, the end volume, the length in seconds and whether to
    // unload at the end. With no song loaded the call must leave both the flag and the timer
    // untouched.
    music->FadeToVolume(1, 0, 2, true); // nothing loaded yet
    EXPECT_FALSE(music->fade);
    EXPECT_FLOAT_EQ(music->fadeTimer, 0.0f);

    music->Startup();
    music->SwitchSong(0, false);
    Run(0.5f);
    music->FadeToVolume(1, 0, 2, true);
    EXPECT_TRUE(music->fade);
    EXPECT_TRUE(music->stopPlaylist);
    // source1 gets the start volume too, although only source2 has a song: a fade of this kind
    // moves both sources together.
    EXPECT_FLOAT_EQ(music->source1.fromVolume, 1.0f);
    // Only the last 0.5 s of the fade falls. Of 2 s, the first 1.5 hold at 1; at 1.75 s the volume
    // is 0.5 and at 2 s it is 0.
    Run(1.5f);
    EXPECT_FLOAT_EQ(b->volume, 1.0f);
    Run(0.25f);
    EXPECT_FLOAT_EQ(b->volume, 0.5f);
    EXPECT_FLOAT_EQ(a->volume, 0.5f);
    Run(0.25f);
    EXPECT_FLOAT_EQ(b->volume, 0.0f);
    EXPECT_FALSE(music->fade);
    EXPECT_EQ(b->clip, nullptr);
    EXPECT_EQ(music->source1.loadedSong, nullptr);
    EXPECT_EQ(music->source2.loadedSong, nullptr);
    music->FadeToVolume(1, 0, 1, true); // unloaded again: nothing to fade
    EXPECT_FALSE(music->fade);
}

TEST_F(MenuMusicTest, AFadeWithoutStopKeepsTheSongs) {
    music->Startup();
    music->SwitchSong(1, false);
    Run(0.5f);
    // With the last argument false the volume still reaches zero, but the clip and loadedSong stay
    // in place.
    music->FadeToVolume(1, 0, 0.5f, false);
    Run(0.5f);
    EXPECT_FLOAT_EQ(b->volume, 0.0f);
    EXPECT_NE(music->source2.loadedSong, nullptr);
    EXPECT_NE(b->clip, nullptr);
}

// Leaving a run for the menu within a second of the in-game fade: the new song is heard.
TEST_F(MenuMusicTest, ASwitchDuringAFadeOutCrossFadesInstead) {
    music->Startup();
    music->SwitchSong(0, false);
    Run(0.5f);
    music->FadeToVolume(1, 0, 1, true);
    Run(0.75f);
    // The fade-out has 0.25 s left here. Were it to run on, it would unload the songs while the
    // new one is still rising, so the switch has to replace it with a cross-fade.
    music->SwitchSong(1, false);
    Run(0.5f);
    EXPECT_FLOAT_EQ(a->volume, 1.0f);
    EXPECT_NE(Song(a).find("Level2_loop"), std::string::npos);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_EQ(b->clip, nullptr);
}

TEST_F(MenuMusicTest, MuteReachesBothSources) {
    music->Startup();
    music->SetMuted(true);
    EXPECT_TRUE(music->musicMuted());
    EXPECT_TRUE(a->mute);
    EXPECT_TRUE(b->mute);
    // Muting must outlast a switch: the source that takes over stays muted.
    music->SwitchSong(0, false);
    EXPECT_TRUE(b->mute);
    // The same name reads the state without an argument and sets it with one.
    music->musicMuted(false);
    EXPECT_FALSE(a->mute);
    EXPECT_FALSE(b->mute);
}

TEST_F(MenuMusicTest, AMissingSongIsLoggedAndPlaysNothing) {
    std::filesystem::remove(dir / "Sound/Music/Level2_loop.wav");
    music->Startup();
    music->SwitchSong(1, false);
    // The sources still swap when loading fails, so the active one is b, with neither a clip nor a
    // loadedSong.
    EXPECT_EQ(music->activeSource->loadedSong, nullptr);
    EXPECT_EQ(b->clip, nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Level2_loop"), std::string::npos);
    Run(1);
    // A failed song must not block the next: this switch goes to a and fades in as usual.
    music->SwitchSong(0, false);
    Run(0.5f);
    EXPECT_FLOAT_EQ(a->volume, 1.0f);
}

TEST_F(MenuMusicTest, AnEmptyCatalogueFallsBackToTheComingSoonSong) {
    // Cleared before Startup, so no level songs exist and index 3 has nothing to be clamped to but
    // the coming-soon song.
    gm->levels.clear();
    music->Startup();
    music->SwitchSong(3, false);
    EXPECT_NE(Song(b).find("Level_ComingSoon"), std::string::npos);
}

} // namespace
