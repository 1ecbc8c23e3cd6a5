#pragma once
#include <map>
#include <string>
#include <vector>

#include "tools/chart/Chart.h"

namespace chart {

// A move the level cannot be passed without, at the tile where it is due at the latest.
struct Move {
    enum class Kind { lane, jump, glide } kind = Kind::lane;
    int tile = 0;
};
const char* MoveName(Move::Kind k);

// What a level asks of a player, read from its chart: the moves of the way through it with the
// fewest moves (lane changes as late as they can be), and what stands in it.
struct Profile {
    int tiles = 0;
    double seconds = 0;
    std::vector<Move> moves;      // in run order; empty when the track has no way through
    bool passable = true;         // a way through exists
    int blockedTile = -1;         // the first tile no lane can be passed on, when not passable
    std::vector<int> perWindow;   // needed moves in each whole 16-tile window from tile 0
    int densityMin = 0, densityMax = 0;
    double densityMedian = 0;     // needed moves per 16 tiles
    double shortestGap = 0;       // seconds between the two closest moves; 0 with fewer than two
    int combined = 0;             // moves within one beat of another move
    double combinedShare = 0;     // combined / moves
    std::map<std::string, int> movesByKind;   // lane, jump, glide
    std::map<std::string, int> hazardsByKind; // obstacles, gaps (rows with a gap) and gates
    int diamonds = 0, crowns = 0;
};

Profile Analyse(const Chart& chart);

// One row per level for `vorlen-chart stats`, and its header.
std::string StatsHeader();
std::string StatsRow(const std::string& name, const Profile& p);

} // namespace chart
