#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunRig.h"
#include "game/content/LevelObject_Collectable.h"
#include "game/content/LevelObject_KillObject.h"
#include "game/run/Autoplay.h"

namespace {

// Rows written as three characters, lanes -1, 0, +1: '.' floor, '_' gap, 'H' never here,
// 'o' a low obstacle, '$' a pickup on floor, '~' a blinking tile; "???" a row not seen yet.
std::vector<Autoplay::Row> Rows(const std::vector<std::string>& text) {
    std::vector<Autoplay::Row> rows;
    for (const std::string& t : text) {
        Autoplay::Row r;
        r.known = t != "???";
        for (int l = 0; l < 3 && r.known; ++l) {
            Autoplay::Cell& c = r.lanes[static_cast<std::size_t>(l)];
            const char ch = t[static_cast<std::size_t>(l)];
            c.floor = ch != '_';
            c.hard = ch == 'H';
            c.low = ch == 'o';
            c.pickup = ch == '$';
            c.shaky = ch == '~';
        }
        rows.push_back(r);
    }
    return rows;
}

struct PlanCase {
    const char* name;
    std::vector<std::string> rows;
    int start;
    std::vector<int> lanes;
};

class PlanLanes : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanLanes, Path) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(Autoplay::PlanLanes(Rows(c.rows), c.start), c.lanes);
}

INSTANTIATE_TEST_SUITE_P(
    Autoplay, PlanLanes,
    ::testing::Values(
        PlanCase{"StaysOnAClearTrack", {"...", "...", "...", "..."}, 0, {0, 0, 0, 0}},
        // The move starts on the first tile it can, both tiles of it clear in both lanes.
        PlanCase{"LeavesABlockedLaneEarly", {"...", "...", "...", ".H.", "..."}, 0, {0, -1, -1, -1, -1}},
        PlanCase{"TakesAPickup", {"...", "...", "..$", "..."}, 0, {0, 1, 1, 1}},
        PlanCase{"CrossesTwoLanesOneTileAtATime", {"...", "...", "...", "HH.", "..."}, -1, {-1, 0, 1, 1, 1}},
        // A gap in one lane is a fall; a gap over the whole row is a jump and costs nothing.
        PlanCase{"GoesRoundASideGap", {"...", "...", "_..", "_..", "..."}, -1, {-1, 0, 0, 0, 0}},
        PlanCase{"KeepsItsLaneOverAWholeGap", {"...", "___", "___", "..."}, 1, {1, 1, 1, 1}},
        // A low obstacle is jumped only when no lane goes round it.
        PlanCase{"PrefersGoingRoundALowObstacle", {"...", "...", ".o.", "..."}, 0, {0, -1, -1, -1}},
        PlanCase{"JumpsALowObstacleWhenBoxedIn", {"...", "...", "HoH", "..."}, 0, {0, 0, 0, 0}},
        PlanCase{"AvoidsABlinkingTile", {"...", "...", "~~.", "..."}, 0, {0, 1, 1, 1}},
        // A move that would pass through a wall beside the runner waits until it is behind.
        PlanCase{"WaitsForTheWallBesideItToPass", {"...", "H..", "H..", "...", "$.."}, 0, {0, 0, 0, 0, -1}},
        PlanCase{"IgnoresRowsNotSeenYet", {"...", "???", "???"}, 1, {1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Autoplay, PlanForNoRowsIsEmpty) { EXPECT_TRUE(Autoplay::PlanLanes({}, 0).empty()); }

} // namespace

namespace {

class AutoplayLook : public runrig::RunRigTest {
protected:
    template <typename T> T* Object(const char* name, int tile, int lane, bool floor) {
        engine::GameObject* go = engine::GameObject::Create(name, levelScene);
        go->transform()->localPosition = {static_cast<float>(lane) * 1.5f, 0, static_cast<float>(tile) * 1.5f + 0.75f};
        if (floor) {
            go->layer = runrig::kGroundLayer;
            go->AddComponent<engine::BoxCollider>()->size = {1.5f, 0.2f, 1.5f};
        }
        T* o = go->AddComponent<T>();
        o->objectTransform = go->transform();
        level->levelObjects.push_back(o);
        return o;
    }
};

// The bot sees what has flown in: landed floor, an obstacle and a pickup; not what is still
// hidden, and a tile with nothing landed beyond it counts as not seen yet.
TEST_F(AutoplayLook, SeesOnlyWhatHasLanded) {
    NewLevel("Level_T", 20, 120);
    std::vector<LevelObject*> shown;
    for (int t = 0; t < 4; ++t)
        for (int l = -1; l <= 1; ++l)
            if (!(t == 2 && l == 1)) shown.push_back(Object<LevelObject>("Tile", t, l, true));
    shown.push_back(Object<LevelObject_KillObject>("Spikes", 1, 0, false));
    shown.push_back(Object<LevelObject_Collectable>("Diamond", 3, -1, false));
    LevelObject* hidden = Object<LevelObject>("Far", 5, 0, true);
    Load();
    for (LevelObject* o : shown) o->gameObject()->SetActive(true);
    ASSERT_FALSE(hidden->gameObject()->activeSelf());

    float z = -1;
    const std::vector<Autoplay::Row> rows = Autoplay::Look(*lm, 0, &z);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Autoplay::kHorizon));
    EXPECT_FLOAT_EQ(z, player->followRoot->localPosition.z);
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(rows[static_cast<std::size_t>(t)].known) << t;
    EXPECT_FALSE(rows[4].known);
    EXPECT_FALSE(rows[5].known) << "the far tile has not flown in";
    EXPECT_TRUE(rows[2].lanes[0].floor);
    EXPECT_FALSE(rows[2].lanes[2].floor) << "a gap in the right lane";
    EXPECT_TRUE(rows[1].lanes[1].low);
    EXPECT_FALSE(rows[1].lanes[0].low);
    EXPECT_TRUE(rows[3].lanes[0].pickup);
    EXPECT_EQ(Autoplay::PlanLanes(rows, 0), (std::vector<int>{0, -1, -1, -1, -1, -1, -1}));
}

} // namespace
