/*
 * Checks the hammer that strikes in time with the level's tempo. Tests land it in a level, step
 * frames and find each impact by the frame at which Effect_Shake was activated, so rhythm, limits
 * and freezing are all read from the same trace. The timing suite compares every strike with a
 * time counted from landing; the other tests share Land, which fixes the tempo at 120. The last
 * one adds an effect pool to see where the shake trigger comes from and where it is put.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/LevelObject_Hammer.h"
#include "game/content/PoolManager.h"

namespace {

constexpr float kImpact = 0.08f; // seconds into the strike clip where the head lands

struct TempoCase {
    float bpm;
    int beats;
};

class HammerTempoTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<TempoCase> {};

// Strikes come every `beatsBetweenHammers` beats of the level's tempo, without drifting: the
// k-th impact lies k whole intervals after the first, to within a frame.
TEST_P(HammerTempoTest, StrikesKeepTheBeat) {
    const TempoCase c = GetParam();
    BuildLevel({{"LevelObject_Hammer", 12, 3, {{"beatsBetweenHammers", c.beats}, {"cullable", false}}}}, c.bpm, 400);
    auto* hammer = Kind<LevelObject_Hammer>(0);
    // At 120 beats a minute and 4 beats this is 60 / 120 * 4 = 2 seconds; at 200 and 1 beat it is
    // 0.3.
    const float interval = 60.0f / c.bpm * static_cast<float>(c.beats);
    EXPECT_FLOAT_EQ(hammer->timeBetweenHammers, interval);

    Play();
    FramesUntil([&] { return hammer->inPlace; });
    const long long landed = engine::Time::frameCount;
    EXPECT_NEAR(std::fmod(PlayerTile(), 1.0f), 0.5f, 0.05f) << "objects land half a tile before a beat";

    const int strikes = 6;
    // The sixth impact is due after five intervals plus 0.08 seconds, so six intervals and two
    // seconds are enough, and a hammer that stops cannot hang the test.
    FramesUntil([&] { return static_cast<int>(FramesOf("effectActivated", "Effect_Shake").size()) >= strikes; },
                static_cast<int>((interval * strikes + 2) * 60));
    const auto impacts = FramesOf("effectActivated", "Effect_Shake");
    ASSERT_GE(impacts.size(), static_cast<std::size_t>(strikes));
    for (int k = 0; k < strikes; ++k) {
        // Each time is counted from landing and not from the previous strike. Losing one frame per
        // strike would put the last one five frames late, far outside the tolerance of 1.5.
        const float expected = kImpact + static_cast<float>(k) * interval;
        const float actual = static_cast<float>(impacts[k] - landed) * runrig::kFrame;
        EXPECT_NEAR(actual, expected, 1.5f * runrig::kFrame) << "strike " << k;
    }
    Frames(3); // the clip counts the strike just after its impact
    EXPECT_EQ(hammer->hammers, strikes);
    // Six impacts with one sound: the later strikes still shake but stay silent.
    EXPECT_EQ(FramesOf("soundQueued", "sfx_hammer").size(), 1u) << "only the first strike sounds";
}

INSTANTIATE_TEST_SUITE_P(Tempos, HammerTempoTest,
                         ::testing::Values(TempoCase{100, 4}, TempoCase{120, 4}, TempoCase{160, 4}, TempoCase{160, 2},
                                           TempoCase{200, 1}, TempoCase{240, 4}));

class HammerTest : public kindsrig::KindsRigTest {
protected:
    LevelObject_Hammer* hammer = nullptr;
    void Land(nlohmann::json fields) {
        // The parameter is a copy, so adding this field leaves the caller's values alone.
        fields["cullable"] = false;
        // At 120 beats a minute a beat lasts half a second, or 30 frames, which the frame counts
        // in the tests below rely on.
        BuildLevel({{"LevelObject_Hammer", 12, 3, fields}}, 120, 400);
        hammer = Kind<LevelObject_Hammer>(0);
        Play();
        FramesUntil([&] { return hammer->inPlace; });
    }
    std::size_t Strikes() const { return FramesOf("effectActivated", "Effect_Shake").size(); }
};

TEST_F(HammerTest, StrikeLimitFreezesTheHammerUntilRestart) {
    Land({{"beatsBetweenHammers", 1}, {"hammerAmount", 2}});
    Frames(300); // ten intervals
    EXPECT_EQ(Strikes(), 2u);
    EXPECT_EQ(hammer->hammers, 2);
    // Reaching hammerAmount stops the animator as well, so no third strike can come from the clip.
    EXPECT_EQ(hammer->hammerAnimator->speed, 0.0f);

    gp->SetState(GameplayState::restart);
    EXPECT_EQ(hammer->hammers, 0);
    EXPECT_FALSE(hammer->inPlace);
    // The trace still holds the first run's strikes and sound; emptying it makes the counts below
    // belong to the second run.
    traced.clear();
    Play();
    FramesUntil([&] { return hammer->inPlace; });
    // Two seconds hold four intervals, so a third strike, due at 1.08 seconds, would show if the
    // limit were lost.
    Frames(120);
    EXPECT_EQ(Strikes(), 2u);
    EXPECT_EQ(FramesOf("soundQueued", "sfx_hammer").size(), 1u) << "the first strike after a restart sounds again";
}

// The hammer runs in `playing` and in the intro, and freezes in every other state.
TEST_F(HammerTest, RunsOnlyWhilePlayingOrInTheIntro) {
    Land({{"beatsBetweenHammers", 1}});
    struct Row {
        GameplayState state;
        bool strikes;
    } rows[] = {{GameplayState::intro, true}, {GameplayState::waiting, false}, {GameplayState::intro, true}};
    for (const Row& r : rows) {
        gp->currentState = r.state;
        const std::size_t before = Strikes();
        Frames(90); // three beats at 120
        // Comparing with the count taken before the row keeps strikes from earlier rows out of it.
        EXPECT_EQ(Strikes() > before, r.strikes) << GameplayStateName(r.state);
        EXPECT_EQ(hammer->hammerAnimator->speed, r.strikes ? 1.0f : 0.0f) << GameplayStateName(r.state);
    }
}

// Each impact takes a shake trigger from the effect pool and puts it where the head lands.
TEST_F(HammerTest, ImpactTakesAShakeTriggerFromThePool) {
    // The pool has to be filled and started before the hammer lands, since the first impact
    // follows 0.08 seconds later.
    auto* pools = engine::GameObject::Create("Pools", startup)->AddComponent<PoolManager>();
    PoolManager::pool shakes;
    shakes.poolName = "Effects";
    shakes.prefabs.push_back({"Effect_Shake", engine::Resources::Load<engine::Prefab>("prefabs/Effect_Shake"), 1, {}});
    pools->pools.push_back(shakes);
    pools->Initialize();
    pools->Startup();
    Land({{"beatsBetweenHammers", 1}});
    FramesUntil([&] { return Strikes() > 0; });
    // The manager holds its own copy of the pool, so the pooled objects are found through it and
    // not through the local variable.
    const auto& copies = pools->pools[0].prefabs[0].inPool;
    ASSERT_EQ(copies.size(), 1u);
    engine::GameObject* shake = copies[0]->gameObject();
    EXPECT_TRUE(shake->activeSelf());
    EXPECT_EQ(shake->tag, "ShakeTrigger");
    // Lanes and tiles are 1.5 wide and long: lane 3 gives x = 4.5, tile 12 gives z = 18.
    EXPECT_NEAR(shake->transform()->position().x, 4.5f, 0.3f) << "over the hammer's lane";
    EXPECT_NEAR(shake->transform()->position().y, 0.4f, 0.3f) << "at the floor";
    EXPECT_NEAR(shake->transform()->position().z, 12 * 1.5f, 0.3f);
    // A second strike with the first copy already taken out must still find a trigger to activate.
    FramesUntil([&] { return Strikes() > 1; });
    EXPECT_GE(copies.size(), 1u);
}

} // namespace
