/*
 * Drives BeatManager by hand: each step places a follow transform at some z and ticks once, and a
 * subscriber records the beat events. The expected totals are z divided by 1.5 and rounded up,
 * while the bar position starts at 1 and runs to 4. The table covers plain travel; the single
 * tests cover moving back, checkpoints, a missing player and a restart.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/run/BeatManager.h"
#include "game/run/GameplayManager.h"

namespace {

class BeatManagerTest : public ::testing::Test {
protected:
    GameplayManager* gp = nullptr;
    BeatManager* bm = nullptr;
    engine::Transform* follow = nullptr;
    std::vector<int> beats;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        GameplayManager::Instance = nullptr;
        BeatManager::Instance = nullptr;
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
        auto* managers = engine::GameObject::Create("Managers");
        gp = managers->AddComponent<GameplayManager>();
        bm = managers->AddComponent<BeatManager>();
        gp->Initialize();
        bm->Initialize();
        bm->Startup();
        follow = engine::GameObject::Create("FollowRoot")->transform();
        bm->player = follow;
        // Subscribed before the first tick, so beats holds every event of a test in order, as
        // plain numbers.
        bm->Beat.Subscribe([this](BeatManager::BeatType t) { beats.push_back(static_cast<int>(t)); });
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        GameplayManager::Instance = nullptr;
        BeatManager::Instance = nullptr;
    }
    void At(float z) {
        follow->localPosition = {0, 0, z};
        bm->Tick();
    }
};

struct TravelCase {
    const char* name;
    std::vector<float> zPerFrame;
    std::vector<int> beats;
    int totalBeats;
    int beat;
};

// WithParamInterface adds only the parameter, since the fixture already derives from testing::Test
// and TestWithParam would bring in a second copy of it.
class BeatTravelTest : public BeatManagerTest, public ::testing::WithParamInterface<TravelCase> {};

TEST_P(BeatTravelTest, FiresOneBeatPerFrameThatEntersNewTiles) {
    const TravelCase& c = GetParam();
    for (float z : c.zPerFrame) At(z);
    EXPECT_EQ(beats, c.beats);
    EXPECT_EQ(bm->totalBeats, c.totalBeats);
    EXPECT_EQ(bm->beat, c.beat);
}

// An event carries the bar position of the last tile entered, with the fourth reported as 0, and
// beat then holds the next position. A jump past the end of the bar does not wrap by remainder:
// 13.4 is 8.93 tiles, so 9 are counted, yet the event is 0 and beat returns to 1.
const TravelCase kTravel[] = {
    {"tiles_one_to_five", {0.1f, 1.6f, 3.1f, 4.6f, 6.1f}, {1, 2, 3, 0, 1}, 5, 2},
    {"standing_still", {0, 0, 0, 0}, {}, 0, 1},
    {"standing_inside_a_tile", {0.2f, 0.5f, 1.0f, 1.5f}, {1}, 1, 2},
    {"exact_tile_edge_is_the_earlier_tile", {1.5f, 3.0f}, {1, 2}, 2, 3},
    {"two_tiles_from_bar_three_land_on_one", {0.1f, 1.6f, 4.6f}, {1, 2, 0}, 4, 1},
    {"a_long_jump_is_one_event", {13.4f}, {0}, 9, 1},
    {"behind_the_start", {-3, -1}, {}, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Travel, BeatTravelTest, ::testing::ValuesIn(kTravel),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BeatManagerTest, MovingBackResetsEveryCounterSilently) {
    for (float z : {0.1f, 1.6f, 3.1f}) At(z);
    gp->HitCheckpoint(1, 0.1f);
    EXPECT_EQ(bm->checkpointBeat, 4);
    EXPECT_EQ(bm->checkpointsTotalBeats, 3);
    beats.clear();
    // Zero tiles is less than the 3 counted, which clears the checkpoint's saved values too.
    At(0);
    EXPECT_TRUE(beats.empty());
    EXPECT_EQ(bm->totalBeats, 0);
    EXPECT_EQ(bm->beat, 1);
    EXPECT_EQ(bm->checkpointsTotalBeats, 0);
    EXPECT_EQ(bm->checkpointBeat, 1);
}

TEST_F(BeatManagerTest, ContinuingFromACheckpointRestoresTheBar) {
    for (float z : {0.1f, 1.6f}) At(z); // bar position 3
    gp->HitCheckpoint(1, 0.2f);
    for (float z : {3.1f, 4.6f, 6.1f, 7.6f}) At(z);
    EXPECT_EQ(bm->totalBeats, 6);
    gp->MoveToCheckpoint.Invoke();
    EXPECT_EQ(bm->beat, 3);
    EXPECT_EQ(bm->totalBeats, 2);
    beats.clear();
    // 3.0 is exactly 2 tiles, equal to the restored total, so nothing fires; 3.1 enters the third
    // and fires 3. With the total still at 6 this would count as moving back.
    At(3.0f); // the player placed on the checkpoint's tile
    At(3.1f);
    EXPECT_EQ(beats, (std::vector<int>{3}));
    EXPECT_EQ(bm->beat, 4);
}

TEST_F(BeatManagerTest, WithoutFollowRootNothingCounts) {
    bm->player = nullptr;
    bm->Tick();
    EXPECT_EQ(bm->totalBeats, 0);
    EXPECT_TRUE(beats.empty());
}

TEST_F(BeatManagerTest, RestartStartsANewBar) {
    // Two tiles from position 1 end on 2, reported as one event; Restart adds none.
    bm->IncreaseTotalBeats(2);
    bm->Restart();
    EXPECT_EQ(bm->totalBeats, 0);
    EXPECT_EQ(bm->beat, 1);
    EXPECT_EQ(bm->checkpointBeat, 1);
    EXPECT_EQ(beats, (std::vector<int>{2}));
}

} // namespace
