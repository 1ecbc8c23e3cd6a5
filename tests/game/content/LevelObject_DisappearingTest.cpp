/*
 * Checks the floor tile that hides and shows itself in turn for a set number of toggles. The first
 * suite creates the tile straight from its prefab, starts it with ObjectInPlace and compares its
 * state at chosen frames. The second runs it in a level to cover pause and restart. The timer,
 * hideNext and toggleCount carry the blink between frames, and a restart puts all three back to
 * their starting values.
 */
#include <vector>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/LevelObject_Disappearing.h"

namespace {

struct BlinkCase {
    float visible, invisible;
    int iterations;
    // Frames must be in ascending order, because the test steps forward by the difference. They
    // keep a few frames away from each toggle, so rounding by a frame does not matter.
    std::vector<std::pair<int, bool>> shownAtFrame; // frames after landing → tile shown
    int finalCount;
};

class DisappearingTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<BlinkCase> {};

// The tile blinks on game time and keeps its last state after the last toggle.
TEST_P(DisappearingTest, BlinksThenKeepsItsLastState) {
    const BlinkCase& c = GetParam();
    auto prefab = engine::Resources::Load<engine::Prefab>("prefabs/LevelObject_Disappearing");
    auto* tile = engine::Object::Instantiate(prefab)->GetComponent<LevelObject_Disappearing>();
    tile->timeVisible = c.visible;
    tile->timeInvisible = c.invisible;
    tile->toggleIterations = c.iterations;
    engine::GameObject* floor = tile->transform()->Find("Tile")->gameObject();
    // The blink starts here, so frame 0 of the table is this call.
    tile->ObjectInPlace();
    int frame = 0;
    for (const auto& [at, shown] : c.shownAtFrame) {
        Frames(at - frame);
        frame = at;
        // The floor object and the animator's Hide flag must agree at each point: a tile that
        // looks gone must not carry the player, nor the other way round.
        EXPECT_EQ(floor->activeSelf(), shown) << "frame " << at;
        EXPECT_EQ(tile->tileAnimator->GetBool("Hide"), !shown) << "frame " << at;
    }
    EXPECT_EQ(tile->toggleCount, c.finalCount);
}

INSTANTIATE_TEST_SUITE_P(
    Blinks, DisappearingTest,
    ::testing::Values(
        // 0.5 s shown, 0.25 s hidden, three toggles: hidden at 30, shown at 45, hidden at 75 for good
        BlinkCase{0.5f, 0.25f, 3, {{25, true}, {35, false}, {50, true}, {80, false}, {300, false}}, 3},
        // two toggles end shown
        BlinkCase{0.5f, 0.5f, 2, {{35, false}, {65, true}, {300, true}}, 2},
        // never visible time: never toggles
        BlinkCase{0.0f, 0.5f, 4, {{120, true}}, 0},
        BlinkCase{0.5f, 0.5f, 0, {{120, true}}, 0}));

class DisappearingRunTest : public kindsrig::KindsRigTest {};

TEST_F(DisappearingRunTest, PauseHoldsTheBlinkAndRestartRearms) {
    BuildLevel({{"LevelObject_Disappearing", 8, 0, {{"timeVisible", 0.5f}, {"timeInvisible", 0.5f}, {"toggleIterations", 4}}}},
               160);
    auto* tile = Kind<LevelObject_Disappearing>(0);
    Play();
    FramesUntil([&] { return tile->inPlace; });
    Frames(10);
    lm->PauseLevel();
    // The timer is read after the pause and must stay exactly equal, since 120 frames would
    // otherwise pass several toggles.
    const float timer = tile->timer;
    Frames(120);
    EXPECT_EQ(tile->timer, timer);
    EXPECT_EQ(tile->toggleCount, 0);
    lm->UnPauseLevel(false);
    Frames(30);
    // 10 frames before the pause and 30 after make 40, past the toggle at 30 and short of the one
    // at 60.
    EXPECT_EQ(tile->toggleCount, 1);

    gp->SetState(GameplayState::restart);
    EXPECT_FALSE(tile->visibleInLevel);
    // The first toggle of the next run has to hide the tile again, after the full visible time in
    // the timer.
    EXPECT_TRUE(tile->hideNext);
    EXPECT_EQ(tile->toggleCount, 0);
    EXPECT_EQ(tile->timer, 0.5f);
}

} // namespace
