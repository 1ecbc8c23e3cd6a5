#include <string>
#include <vector>

#include <gtest/gtest.h>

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
