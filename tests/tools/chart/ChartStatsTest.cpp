#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/chart/Chart.h"
#include "tools/chart/ChartStats.h"

namespace {

chart::Chart Parsed(const std::string& text) {
    chart::Chart c;
    std::vector<chart::Diagnostic> errors;
    EXPECT_TRUE(chart::Parse(text, c, errors)) << (errors.empty() ? "" : chart::Format("x.chart", errors.front()));
    return c;
}

std::string Track(const std::vector<std::string>& rows) {
    std::string s = "bpm 120\nlength " + std::to_string(rows.size()) + "\ntrack\n";
    for (const auto& r : rows) s += r + "\n";
    return s + "end\n";
}

struct MovesCase {
    const char* name;
    std::vector<std::string> rows;
    std::string moves; // kind@tile, in run order
    bool passable = true;
};

std::ostream& operator<<(std::ostream& os, const MovesCase& c) { return os << c.name; }

class NeededMoves : public ::testing::TestWithParam<MovesCase> {};

// The way through with the fewest moves, lane changes as late as they can be, worked by hand.
TEST_P(NeededMoves, OfTheWayThrough) {
    const MovesCase& c = GetParam();
    const chart::Profile p = chart::Analyse(Parsed(Track(c.rows)));
    std::string got;
    for (const chart::Move& m : p.moves) got += std::string(got.empty() ? "" : " ") + chart::MoveName(m.kind) + "@" + std::to_string(m.tile);
    EXPECT_EQ(p.passable, c.passable);
    if (c.passable) {
        EXPECT_EQ(got, c.moves);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chart, NeededMoves,
    ::testing::Values(
        MovesCase{"NothingInTheWay", {". . .", ". . .", ". . ."}, ""},
        MovesCase{"AWallSendsTheRunnerAside", {". . .", ". . .", ". . .", "breakable breakable .", ". . ."}, "lane@2"},
        MovesCase{"OneFreeLaneIsNotAMove", {". . .", ". . .", "breakable . breakable", ". . ."}, ""},
        MovesCase{"SpikesAcrossAreJumped", {". . .", ". . .", "spikes spikes spikes", ". . ."}, "jump@2"},
        MovesCase{"SpikesInOneLaneAreGoneRound", {". . .", ". . .", ". spikes .", ". . ."}, "lane@2"},
        MovesCase{"BeamsAcrossAreGlidedUnder", {". . .", ". . .", "overhead overhead overhead", ". . ."}, "glide@2"},
        MovesCase{"AGapAcrossIsJumpedOnce", {". . .", ". . .", "_ _ _", "_ _ _", ". . ."}, "jump@2"},
        MovesCase{"ABlinkingTileThatGoesIsAGap", {". . .", ". . .", ". disappearing(hideAt=2) .", ". . ."}, "lane@1"},
        MovesCase{"ACannonsLineIsLeft", {". . .", ". . .", ". . .", ". . .", ". . .", ". . .", ". . .", ". . .", ". . .", ". . .",
                                         ". . .", ". . .", ". cannon ."},
                  "lane@1"},
        MovesCase{"EdgeToEdgeIsTwoMoves", {". . .", ". . .", ". breakable breakable", ". . .", ". . .", ". . .",
                                           "breakable breakable .", ". . ."},
                  "lane@1 lane@4 lane@5"},
        MovesCase{"AJumpThenALaneChange", {". . .", ". . .", "spikes spikes spikes", ". . .", "breakable breakable .", ". . ."},
                  "jump@2 lane@3"},
        MovesCase{"WallsAcrossHaveNoWayThrough", {". . .", ". . .", "breakable breakable breakable", ". . ."}, "", false},
        MovesCase{"AGapTooLongToJump", {". . .", "_ _ _", "_ _ _", "_ _ _", ". . ."}, "", false}),
    [](const auto& p) { return std::string(p.param.name); });

// Decisions per 16 tiles, the closest two moves and the moves near another, worked by hand.
TEST(ChartStats, DensityClosestAndCombined) {
    std::vector<std::string> rows(32, ". . .");
    rows[4] = "spikes spikes spikes";
    rows[6] = "breakable breakable .";
    rows[12] = "overhead overhead overhead";
    rows[20] = ". breakable breakable";
    const chart::Profile p = chart::Analyse(Parsed(Track(rows)));
    ASSERT_EQ(p.moves.size(), 5u); // jump@4, lane@5, glide@12, lane@18, lane@19
    EXPECT_EQ(p.perWindow, (std::vector<int>{3, 2}));
    EXPECT_EQ(p.densityMin, 2);
    EXPECT_EQ(p.densityMax, 3);
    EXPECT_DOUBLE_EQ(p.densityMedian, 2.5);
    EXPECT_DOUBLE_EQ(p.shortestGap, 0.5) << "one tile at 120 BPM";
    EXPECT_EQ(p.combined, 4);
    EXPECT_EQ(p.movesByKind.at("lane"), 3);
    EXPECT_EQ(p.movesByKind.at("jump"), 1);
    EXPECT_EQ(p.movesByKind.at("glide"), 1);
    EXPECT_EQ(p.hazardsByKind.at("breakable"), 4);
    EXPECT_DOUBLE_EQ(p.seconds, 16.0);
}

chart::Chart ShippedLevel(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/levels/%02d.chart", n);
    std::ifstream in(std::string(VORLEN_ASSETS_DIR) + name);
    EXPECT_TRUE(in) << name;
    std::ostringstream ss;
    ss << in.rdbuf();
    return Parsed(ss.str());
}

// A casual player (300 ms to react, a move per 150 ms at most) has the time every shipped level
// asks for: whatever stands in the way lands at least 0.6 s before the runner reaches it (a
// reaction time, and the lead of a jump or a lane change), and only the last two levels ask for
// two moves closer than 150 ms.
TEST(ChartStats, ShippedLevelsLeaveAPersonTimeToReact) {
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        const chart::Chart c = ShippedLevel(n);
        const double beat = 60.0 / c.bpm;
        double soonest = 1e9;
        for (const chart::Placement& o : c.objects) {
            if (o.kind->isDecor || o.kind->name == "diamond" || o.kind->name == "crown") continue;
            const double delay = o.values.count("tweenInBeatDelay") ? o.values.at("tweenInBeatDelay").get<double>() : 1.0;
            soonest = std::min(soonest, chart::LandingDistance(c.lookahead, delay) * beat);
        }
        EXPECT_GE(soonest, 0.6) << "seconds from an obstacle landing to the runner";
        if (n <= 6) {
            EXPECT_GE(chart::Analyse(c).shortestGap, 0.15) << "seconds between the two closest moves";
        }
    }
}

// The shipped levels get harder level by level in what they ask, not only in speed: more
// decisions per 16 tiles, more of them combined from level 4 on, each level needing every move
// it teaches (lanes and jumps from level 1, glides from level 2), 90 to 150 s long.
TEST(ChartStats, ShippedLevelsRiseInDecisions) {
    std::vector<chart::Profile> levels;
    for (int n = 1; n <= 8; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/levels/%02d.chart", n);
        std::ifstream in(std::string(VORLEN_ASSETS_DIR) + name);
        ASSERT_TRUE(in) << name;
        std::ostringstream ss;
        ss << in.rdbuf();
        levels.push_back(chart::Analyse(Parsed(ss.str())));
        std::printf("%s\n", chart::StatsRow(name + 8, levels.back()).c_str());
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const chart::Profile& p = levels[i];
        SCOPED_TRACE("level " + std::to_string(i + 1));
        EXPECT_TRUE(p.passable) << "no way through at tile " << p.blockedTile;
        EXPECT_GE(p.seconds, 90);
        EXPECT_LE(p.seconds, 150);
        EXPECT_GE(p.movesByKind.at("lane"), 1);
        EXPECT_GE(p.movesByKind.at("jump"), 1);
        if (i >= 1) {
            EXPECT_GE(p.movesByKind.at("glide"), 1);
        }
        if (i < 3) {
            EXPECT_EQ(p.combined, 0) << "combined moves come with level 4";
        }
        if (i == 0) continue;
        const chart::Profile& q = levels[i - 1];
        const double mean = 16.0 * p.moves.size() / p.tiles, meanBefore = 16.0 * q.moves.size() / q.tiles;
        EXPECT_GT(mean, meanBefore) << "decisions per 16 tiles, on average";
        EXPECT_GE(p.densityMedian, q.densityMedian) << "decisions per 16 tiles, the median";
        EXPECT_GE(p.combinedShare, q.combinedShare);
        if (i >= 4) {
            EXPECT_GT(p.combinedShare, q.combinedShare);
        }
    }
    EXPECT_GE(levels.back().densityMedian, 3 * levels.front().densityMedian);
}

} // namespace
