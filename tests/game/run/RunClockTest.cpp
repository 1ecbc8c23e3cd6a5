/*
 * Checks that the steps RunClock hands out add up to the position in the song the listener hears,
 * shifted by the sound offset. A hand-driven sound card mixes blocks with time stamps, the clock
 * reads the heard position from the music source, and the test sums the steps over 500 frames. In
 * each frame the card must catch up to the current time before the clock steps. A second test
 * covers the cases in which the clock falls back to plain frame time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/run/RunClock.h"

using namespace engine;

namespace {

// Times are in nanoseconds; this is one millisecond.
constexpr std::int64_t kMs = 1000000;

// A sound card played by hand: every 10 ms of wall time a 480-frame block is mixed and stamped
// to reach the listener 20 ms later.
struct FakeCard {
    std::int64_t nextCallback = 0;
    std::vector<float> buffer = std::vector<float>(480 * 2);
    void RunUntil(std::int64_t now) {
        // Catches up on all blocks that are due, so a 100 ms frame mixes about ten. The next
        // block's time is kept between calls, and none is mixed twice.
        for (; nextCallback <= now; nextCallback += 10 * kMs) Audio::mixer().Mix(buffer.data(), 480, nextCallback + 20 * kMs);
    }
};

struct ClockCase {
    const char* name;
    double offsetMs;
    double frameMs;
    int hitchEvery;      // frames between 100 ms frames; 0 for none
    // The pause covers pauseFrom up to but not including pauseTo; with -1 for both the range is
    // empty.
    int pauseFrom, pauseTo; // frames; -1 for no pause
    int seekAt;          // frame at which the music goes back to seekTo (a restart, a checkpoint); -1 for none
    double seekTo = 0;   // seconds
};

class RunClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        Audio::Shutdown();
        Audio::mixer().SetSynchronous(false); // a card stamps its blocks
        SceneManager::SetActiveScene(SceneManager::CreateScene("RunClockTest"));
        music = GameObject::Create("Music")->AddComponent<AudioSource>();
        music->playOnAwake = false;
        // 30 s of sound outlasts the longest case, 500 frames at 30 fps or about 17 s.
        music->clip = AudioClip::Create("song", 1, 48000, std::vector<float>(48000 * 30, 0.25f));
    }
    void TearDown() override {
        SceneRuntime::Reset();
        Audio::Shutdown();
    }
    double HeardSeconds(std::int64_t now) const {
        HeardPosition h;
        return music->Heard(now, &h) ? h.seconds : -1;
    }
    AudioSource* music = nullptr;
};

TEST_F(RunClockTest, TheRunMovesAsTheMusicDoesForTheListener) {
    const ClockCase cases[] = {
        {"steady 60 fps", 0, 1000.0 / 60, 0, -1, -1, -1},
        {"steady 30 fps", 0, 1000.0 / 30, 0, -1, -1, -1},
        {"100 ms hitches: the run catches up", 0, 1000.0 / 60, 120, -1, -1, -1},
        {"sound 80 ms late: the picture waits for it", 80, 1000.0 / 60, 0, -1, -1, -1},
        {"sound 120 ms early: the picture runs ahead", -120, 1000.0 / 60, 0, -1, -1, -1},
        {"pause: frozen, then on from where it stood", 0, 1000.0 / 60, 0, 200, 300, -1},
        {"restart: back to the start without a jump", 0, 1000.0 / 60, 0, -1, -1, 250},
        {"checkpoint: died, back to 1.5 s while paused, on from there", 0, 1000.0 / 60, 0, 200, 300, 250, 1.5},
        {"checkpoint with hitches and the sound late", 40, 1000.0 / 60, 90, 200, 300, 250, 1.5},
    };
    for (const ClockCase& c : cases) {
        // GoogleTest calls this once per test; calling it again gives each case a new scene, mixer
        // and music source.
        SetUp();
        RunClock clock;
        FakeCard card;
        // Starts well above 0, because the clock takes a time of 0 as simulated and would not
        // follow the music.
        std::int64_t now = 1000 * kMs;
        card.RunUntil(now);
        music->Play();
        clock.Rebase(music);
        double run = 0;        // what the run was given since the last rebase
        bool negative = false, movedWhilePaused = false;
        for (int frame = 0; frame < 500; ++frame) {
            const bool hitch = c.hitchEvery > 0 && frame > 0 && frame % c.hitchEvery == 0;
            now += static_cast<std::int64_t>((hitch ? 100.0 : c.frameMs) * kMs);
            card.RunUntil(now);
            const bool paused = frame >= c.pauseFrom && frame < c.pauseTo;
            if (frame == c.pauseFrom) music->Pause();
            if (frame == c.pauseTo) music->UnPause();
            if (frame == c.seekAt) {
                music->SetTime(static_cast<float>(c.seekTo));
                clock.Rebase(music);
                run = c.seekTo;
            }
            if (frame == c.pauseTo && c.seekAt >= 0) clock.Rebase(music); // the run goes on where it stands
            // The frame time passed in is 1/60 even for 30 fps and for 100 ms frames, so the sum
            // can come out right only if the steps come from the music.
            const float step = clock.Step(music, 1.0f / 60, paused ? 0.0f : 1.0f, now, c.offsetMs / 1000);
            negative = negative || step < 0;
            movedWhilePaused = movedWhilePaused || (paused && step != 0);
            run += step;
        }
        card.RunUntil(now);
        // With the sound 80 ms late the run should stand 0.08 s behind the heard position; with
        // -120 it stands 0.12 s ahead.
        const double want = std::max(0.0, HeardSeconds(now) - c.offsetMs / 1000);
        EXPECT_TRUE(clock.following()) << c.name;
        EXPECT_NEAR(run, want, 1e-4) << c.name;
        EXPECT_FALSE(negative) << c.name;
        EXPECT_FALSE(movedWhilePaused) << c.name;
    }
}

// Each call takes away one condition for following the music, and each must return the 0.02 s it
// was given.
TEST_F(RunClockTest, FrameTimeWhenThereIsNoMusicToFollow) {
    RunClock clock;
    FakeCard card;
    card.RunUntil(1000 * kMs);
    EXPECT_FLOAT_EQ(clock.Step(nullptr, 0.02f, 1, 1000 * kMs, 0), 0.02f) << "no level music";
    EXPECT_FLOAT_EQ(clock.Step(music, 0.02f, 1, 1000 * kMs, 0), 0.02f) << "music not playing";
    music->Play();
    EXPECT_FLOAT_EQ(clock.Step(music, 0.02f, 1, 0, 0), 0.02f) << "simulated time (headless)";
    EXPECT_FALSE(clock.following());
    Audio::mixer().SetSynchronous(true);
    EXPECT_FLOAT_EQ(clock.Step(music, 0.02f, 1, 1010 * kMs, 0), 0.02f) << "the null device";
}

} // namespace
