/*
 * Checks the pendulum's swing against the tempo, its animator speed in different gameplay states,
 * and its trail for different starting yaws. The first two build a one-pendulum level with the
 * rig, start play and wait until the object is in place before measuring. The trail test needs no
 * level and works on bare prefab instances.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "engine/render/TrailRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/LevelObject_Pendulum.h"

namespace {

// Maps angles above 180 to negative ones, so 350 becomes -10 and a pass through the middle shows
// as a change of sign.
float SignedAngle(float deg) { return deg > 180 ? deg - 360 : deg; }

class PendulumTempoTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<float> {};

// The blade passes through the middle on every beat: at whole tiles of the player's run.
TEST_P(PendulumTempoTest, SwingsThroughTheMiddleOnTheBeat) {
    const float bpm = GetParam();
    BuildLevel({{"LevelObject_Pendulum", 12, 3, {{"cullable", false}}}}, bpm, 400);
    auto* pendulum = Kind<LevelObject_Pendulum>(0);
    engine::Transform* pivot = pendulum->transform()->Find("Pivot");
    ASSERT_NE(pivot, nullptr);
    Play();
    FramesUntil([&] { return pendulum->inPlace; });
    EXPECT_FLOAT_EQ(pendulum->pendulumAnimator->speed, bpm / 60);

    std::vector<float> crossings; // player tile at each pass through the middle
    float prevAngle = SignedAngle(pivot->localEulerAngles().z), prevTile = PlayerTile();
    // The frame limit ends the loop if the blade stops swinging; the count check below then fails.
    for (int f = 0; f < 1200 && crossings.size() < 6; ++f) {
        Frames(1);
        const float angle = SignedAngle(pivot->localEulerAngles().z), tile = PlayerTile();
        // The limit of 90 rejects the sign change at the half turn, such as 179 to -179. The pass
        // is interpolated between frames: from 10 degrees at tile 20.0 to -30 at 20.2 gives 20.05.
        // The divisor can't be zero, as the signs differ.
        if ((prevAngle > 0) != (angle > 0) && std::fabs(prevAngle - angle) < 90)
            crossings.push_back(prevTile + (tile - prevTile) * prevAngle / (prevAngle - angle));
        prevAngle = angle;
        prevTile = tile;
    }
    ASSERT_EQ(crossings.size(), 6u);
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        EXPECT_NEAR(crossings[i], std::round(crossings[i]), 0.1f) << "pass " << i;
        if (i > 0) {
            // Passes two tiles apart would still land on whole tiles; only the spacing shows a
            // missed beat.
            EXPECT_NEAR(crossings[i] - crossings[i - 1], 1.0f, 0.05f) << "pass " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tempos, PendulumTempoTest, ::testing::Values(100.0f, 120.0f, 160.0f, 200.0f));

class PendulumTest : public kindsrig::KindsRigTest {};

TEST_F(PendulumTest, SwingFreezesOutsidePlayAndIntro) {
    BuildLevel({{"LevelObject_Pendulum", 12, 3, {{"cullable", false}}}}, 150, 400);
    auto* pendulum = Kind<LevelObject_Pendulum>(0);
    Play();
    FramesUntil([&] { return pendulum->inPlace; });
    const struct {
        GameplayState state;
        float speed;
    } rows[] = {{GameplayState::playing, 2.5f}, {GameplayState::intro, 2.5f}, {GameplayState::waiting, 0},
                {GameplayState::died, 0},       {GameplayState::gameOver, 0}};
    for (const auto& r : rows) {
        // The state is written directly, and one frame lets the pendulum react to it. At 150 beats
        // a minute full speed is 150 / 60 = 2.5.
        gp->currentState = r.state;
        Frames(1);
        EXPECT_FLOAT_EQ(pendulum->pendulumAnimator->speed, r.speed) << GameplayStateName(r.state);
    }
}

// A pendulum flying in with a yaw of 90 or 270 degrees swings along the run: no trail.
TEST_F(PendulumTest, SidewaysStartLeavesTheTrailOff) {
    const struct {
        float yaw;
        bool trail;
    } rows[] = {{0, true}, {90, false}, {180, true}, {270, false}, {45, true}, {-90, false}};
    auto prefab = engine::Resources::Load<engine::Prefab>("prefabs/LevelObject_Pendulum");
    ASSERT_TRUE(prefab);
    for (const auto& r : rows) {
        auto* p = engine::Object::Instantiate(prefab)->GetComponent<LevelObject_Pendulum>();
        // Set before Restart, which the trail's state is checked after. Each row has its own
        // instance, so no row inherits the trail state of another.
        p->startRot = engine::Quaternion::Euler(0, r.yaw, 0);
        p->Restart();
        EXPECT_EQ(p->trail->enabled(), r.trail) << r.yaw;
    }
}

} // namespace
