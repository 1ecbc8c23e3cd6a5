/*
 * Checks when a cannon fires, when it stands still and what its shot does to a wall. A level is
 * built from a list of objects, Play starts the run, and the tests step frames until the cannon is
 * inPlace, the moment from which its times are measured. Shots are counted through the frames at
 * which their sound was queued, so timing is exact to a frame. The waiting time comes from the
 * level's tempo, the spacing of continuous fire from the length of the shot clip.
 */
#include <vector>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "game/content/LevelObject_Cannon.h"

namespace {

constexpr float kShotClip = 0.75f; // seconds of one shot

class CannonTempoTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<float> {};

// One shot on landing; continuous fire six beats later, then one shot per shot clip.
TEST_P(CannonTempoTest, FiresOnLandingThenSixBeatsLater) {
    const float bpm = GetParam();
    BuildLevel({{"LevelObject_Cannon", 12, 3, {{"cullable", false}}}}, bpm, 400);
    auto* cannon = Kind<LevelObject_Cannon>(0);
    // Six beats in seconds: at 160 beats a minute 60 / 160 * 6 = 2.25, at 240 it is 1.5.
    const float wait = 60.0f / bpm * 6;
    EXPECT_FLOAT_EQ(cannon->timer, wait);

    Play();
    FramesUntil([&] { return cannon->inPlace; });
    const long long landed = engine::Time::frameCount;
    // The fourth shot is due at wait + 1.5 seconds, so a limit of wait + 4 leaves room and still
    // ends a run in which the cannon stays silent.
    FramesUntil([&] { return FramesOf("soundQueued", "sfx_laser").size() >= 4; }, static_cast<int>((wait + 4) * 60));
    const auto shots = FramesOf("soundQueued", "sfx_laser");
    ASSERT_GE(shots.size(), 4u);
    auto at = [&](std::size_t i) { return static_cast<float>(shots[i] - landed) * runrig::kFrame; };
    EXPECT_NEAR(at(0), 0, 1.5f * runrig::kFrame);
    EXPECT_NEAR(at(1), wait, 1.5f * runrig::kFrame);
    // A difference of two frame-rounded times can be off at both ends, hence the wider tolerance
    // than for a single shot.
    EXPECT_NEAR(at(2) - at(1), kShotClip, 2.5f * runrig::kFrame);
    EXPECT_NEAR(at(3) - at(2), kShotClip, 2.5f * runrig::kFrame);
}

INSTANTIATE_TEST_SUITE_P(Tempos, CannonTempoTest, ::testing::Values(100.0f, 120.0f, 160.0f, 240.0f));

class CannonTest : public kindsrig::KindsRigTest {};

// Outside `playing` the cannon freezes mid-shot, also in the intro; a restart rearms it.
TEST_F(CannonTest, FreezesOutsidePlayAndRearmsOnRestart) {
    BuildLevel({{"LevelObject_Cannon", 12, 3, {{"cullable", false}}}}, 160, 400);
    auto* cannon = Kind<LevelObject_Cannon>(0);
    Play();
    FramesUntil([&] { return cannon->inPlace; });
    // Ten frames are about 0.17 seconds, so the 0.75 second shot clip is still running when the
    // state changes.
    Frames(10);
    for (GameplayState s : {GameplayState::intro, GameplayState::waiting}) {
        gp->currentState = s;
        const float timer = cannon->timer;
        const std::size_t shots = FramesOf("soundQueued", "sfx_laser").size();
        // Five seconds are longer than the 2.25 second wait, so a cannon that kept running would
        // have fired.
        Frames(300);
        EXPECT_EQ(cannon->cannonAnimator->speed, 0.0f) << GameplayStateName(s);
        EXPECT_EQ(cannon->timer, timer) << GameplayStateName(s);
        EXPECT_EQ(FramesOf("soundQueued", "sfx_laser").size(), shots) << GameplayStateName(s);
    }
    gp->currentState = GameplayState::playing;
    Frames(1);
    EXPECT_EQ(cannon->cannonAnimator->speed, 1.0f);

    gp->SetState(GameplayState::restart);
    EXPECT_FLOAT_EQ(cannon->timer, 60.0f / 160 * 6);
    EXPECT_FALSE(cannon->inPlace);
    EXPECT_EQ(cannon->cannonAnimator->speed, 1.0f);
}

} // namespace

#include "game/content/LevelObject_Breakable.h"

namespace {

// A cannon's shot is an obstacle: it breaks a wall standing in its lane.
TEST_F(CannonTest, ShotBreaksAWallInItsLane) {
    BuildLevel({{"LevelObject_Breakable", 16, 1}, {"LevelObject_Cannon", 20, 1, {{"cullable", false}}}}, 160, 400);
    auto* wall = Kind<LevelObject_Breakable>(0);
    auto* cannon = Kind<LevelObject_Cannon>(1);
    Play();
    FramesUntil([&] { return cannon->inPlace; });
    // The wall is nearer to the player, so it has landed by the time the cannon does; the shot
    // then meets a wall that is whole.
    ASSERT_TRUE(wall->inPlace);
    EXPECT_TRUE(wall->breakCollider->enabled());
    // 45 frames are 0.75 seconds, the length of one shot clip.
    Frames(45);
    EXPECT_FALSE(wall->breakCollider->enabled());
    EXPECT_EQ(gp->currentState, GameplayState::playing);
}

} // namespace
