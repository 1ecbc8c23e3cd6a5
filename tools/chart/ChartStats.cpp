/*
 * Works out what a level asks of a player from its parsed chart and formats it as a table row.
 * Cells turns floor and objects into a grid of tiles by lanes, Analyse searches that grid for the
 * cheapest way through and walks it backwards to collect the moves. Densities, gaps and shares are
 * then derived from those moves, while hazards and pickups are counted from the chart itself.
 * StatsRow prints the finished Profile under the columns of StatsHeader, so the two formats have
 * to change together.
 */
#include "tools/chart/ChartStats.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

namespace chart {

namespace {

// Tiles per density window. The table header spells this number out as "moves/16", so both change
// together.
constexpr int kWindow = 16;
// A cannon's shots fly this many tiles down its lane towards the runner.
constexpr int kCannonReach = 10;
// The longest run of gap rows a jump clears.
constexpr int kJumpableGap = 2;

// A cell holds one need, so of two objects that set it on the same cell the later in the chart's
// list wins.
enum Need { none = 0, jump = 1, glide = 2 };

struct Cell {
    bool hard = false;  // never here
    bool floor = true;  // something to stand on
    Need need = none;   // what standing here asks for
};

using Grid = std::vector<std::array<Cell, 3>>;

// Builds the grid in three passes: the chart's floor, the objects, then the runs of empty rows.
// The last pass has to follow the objects, because a disappearing tile can turn a row into an
// empty one.
Grid Cells(const Chart& c) {
    const int n = static_cast<int>(c.floor.size());
    Grid g(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t)
        for (int l = 0; l < 3; ++l) g[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)].floor = c.floor[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)];
    auto at = [&](int t, int l) -> Cell* {
        // Null outside the track, so an object's reach may run over its ends: a cannon on tile 4
        // covers tiles -6 to 4, and those below 0 are dropped.
        return t >= 0 && t < n && l >= 0 && l < 3 ? &g[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)] : nullptr;
    };
    for (const Placement& p : c.objects) {
        const std::string& k = p.kind->name;
        const int l = p.lane + 1;
        if (k == "block" || k == "breakable") {
            if (Cell* x = at(p.tile, l)) x->hard = true;
        } else if (k == "hammer") {
            // A hammer closes its lane one tile to either side as well: on tile 10 it blocks 9, 10
            // and 11.
            for (int t = p.tile - 1; t <= p.tile + 1; ++t)
                if (Cell* x = at(t, l)) x->hard = true;
        } else if (k == "cannon") {
            for (int t = p.tile - kCannonReach; t <= p.tile; ++t)
                if (Cell* x = at(t, l)) x->hard = true;
        } else if (k == "spikes") {
            if (Cell* x = at(p.tile, l)) x->need = jump;
        } else if (k == "overhead") {
            if (Cell* x = at(p.tile, l)) x->need = glide;
        } else if (k == "pendulum") {
            // The jump is asked for in all three lanes, whatever lane the pendulum was written in,
            // so changing lanes does not avoid it.
            for (int j = 0; j < 3; ++j)
                if (Cell* x = at(p.tile, j)) x->need = jump;
        } else if (k == "disappearing") {
            // A tile that goes before the runner arrives is a gap; one that blinks and comes
            // back is floor.
            if (Cell* x = at(p.tile, l)) x->floor = p.own.count("hideAt") == 0;
        }
    }
    // Rows with no floor in any lane are jumped, from their first row.
    for (int t = 0; t < n;) {
        auto empty = [&](int r) { return r < n && !g[r][0].floor && !g[r][1].floor && !g[r][2].floor; };
        if (!empty(t)) {
            ++t;
            continue;
        }
        int end = t;
        while (empty(end)) ++end;
        // Two empty rows in a run can be cleared and are treated as floor, so the search may cross
        // them. With three, every cell of the run becomes hard and Analyse finds no way past it.
        const bool clears = end - t <= kJumpableGap;
        for (int r = t; r < end; ++r)
            for (auto& x : g[static_cast<std::size_t>(r)]) {
                x.floor = clears;
                if (!clears) x.hard = true;
            }
        // Only the first row of the run carries the jump: empty rows 10 and 11 cost one move at
        // tile 10, not two.
        for (auto& x : g[static_cast<std::size_t>(t)]) x.need = jump;
        t = end;
    }
    return g;
}

// A need does not close a cell; it only costs a move, which Analyse adds through stayCost.
bool Passable(const Cell& c) { return !c.hard && c.floor; }

} // namespace

const char* MoveName(Move::Kind k) {
    switch (k) {
    case Move::Kind::lane: return "lane";
    case Move::Kind::jump: return "jump";
    case Move::Kind::glide: return "glide";
    }
    return "";
}

// Fills best[t][l], the lowest score for reaching tile t in lane l, from the tile before it, and
// keeps in from[t][l] the lane that score came from. Everything about moves below depends on this
// table; a chart with no way through leaves the moves empty, but still gets its hazards and
// pickups counted.
Profile Analyse(const Chart& chart) {
    Profile p;
    p.tiles = chart.length;
    // One tile passes per beat: 64 tiles at 128 BPM take 64 * 60 / 128 = 30 seconds.
    p.seconds = chart.bpm > 0 ? chart.length * 60.0 / chart.bpm : 0;
    const Grid g = Cells(chart);
    const int n = static_cast<int>(g.size());

    // The way through with the fewest moves; of equal ways the one that changes lanes latest.
    using Score = std::pair<int, int>; // moves, minus the sum of the tiles where lanes change
    // Marks a cell that cannot be reached. A quarter of the largest int leaves room to add moves
    // without overflow.
    constexpr int kInf = std::numeric_limits<int>::max() / 4;
    std::vector<std::array<Score, 3>> best(static_cast<std::size_t>(n), {Score{kInf, 0}, Score{kInf, 0}, Score{kInf, 0}});
    std::vector<std::array<int, 3>> from(static_cast<std::size_t>(n), {0, 1, 2});
    auto stayCost = [&](int t, int l) { return g[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)].need != none ? 1 : 0; };
    // The run starts in the middle lane. If that cell is closed, nothing on tile 0 is reachable
    // and tile 0 is reported as the blocked one.
    if (n > 0 && Passable(g[0][1])) best[0][1] = {stayCost(0, 1), 0};
    for (int t = 1; t < n; ++t)
        for (int l = 0; l < 3; ++l) {
            if (!Passable(g[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)])) continue;
            // One tile allows a step to a neighbouring lane at most, so crossing from one side to
            // the other takes two tiles and two moves.
            for (int q = std::max(0, l - 1); q <= std::min(2, l + 1); ++q) {
                Score s = best[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(q)];
                if (s.first >= kInf) continue;
                // For a change from lane 0 to lane 1 at tile 5, lane 1 must already be open on
                // tile 4 and lane 0 still open on tile 5.
                if (q != l) {
                    // Changing lanes the runner is in both for a moment.
                    if (!Passable(g[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(l)]) ||
                        !Passable(g[static_cast<std::size_t>(t)][static_cast<std::size_t>(q)]))
                        continue;
                    s.first += 1;
                    // Pairs compare by moves first and by this sum second. Of two ways with equal
                    // moves, changing at tile 9 gives -9 and beats changing at tile 5 with -5,
                    // which is how the later change wins.
                    s.second -= t;
                }
                s.first += stayCost(t, l);
                // The strict comparison keeps the first lane found on a full tie, so the result
                // does not vary between runs.
                if (s < best[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)]) {
                    best[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)] = s;
                    from[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)] = q;
                }
            }
        }
    // Each tile is reached only from the one before it, so after the first tile with no reachable
    // lane all later ones are unreachable too. A tile can count as blocked although a lane on it
    // is open, if no way leads there.
    for (int t = 0; t < n; ++t)
        if (std::all_of(best[static_cast<std::size_t>(t)].begin(), best[static_cast<std::size_t>(t)].end(),
                        [](const Score& s) { return s.first >= kInf; })) {
            p.passable = false;
            p.blockedTile = t;
            break;
        }
    if (p.passable && n > 0) {
        int lane = 0;
        for (int l = 1; l < 3; ++l)
            if (best[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(l)] < best[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(lane)]) lane = l;
        for (int t = n - 1; t >= 0; --t) {
            const Need need = g[static_cast<std::size_t>(t)][static_cast<std::size_t>(lane)].need;
            // The walk runs backwards, so the jump or glide is stored before the lane change of
            // the same tile; after the reversal the lane change comes first.
            if (need != none) p.moves.push_back({need == jump ? Move::Kind::jump : Move::Kind::glide, t});
            if (t == 0) break;
            const int q = from[static_cast<std::size_t>(t)][static_cast<std::size_t>(lane)];
            if (q != lane) p.moves.push_back({Move::Kind::lane, t});
            lane = q;
        }
        std::reverse(p.moves.begin(), p.moves.end());
    }

    // Only whole windows count: a track of 40 tiles gives tiles 0 to 15 and 16 to 31, and moves on
    // tiles 32 to 39 do not enter the densities.
    for (int w = 0; w + kWindow <= n; w += kWindow) {
        int count = 0;
        for (const Move& m : p.moves) count += m.tile >= w && m.tile < w + kWindow;
        p.perWindow.push_back(count);
    }
    if (!p.perWindow.empty()) {
        std::vector<int> sorted = p.perWindow;
        std::sort(sorted.begin(), sorted.end());
        p.densityMin = sorted.front();
        p.densityMax = sorted.back();
        const std::size_t mid = sorted.size() / 2;
        // An even number of windows takes the mean of the two middle values: 2, 3, 5 and 8 give 4.
        p.densityMedian = sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
    }
    // -1 stands for no pair yet, because 0 is a real distance: a lane change and a jump can fall
    // on the same tile.
    int gap = -1;
    for (std::size_t i = 0; i < p.moves.size(); ++i) {
        if (i > 0) {
            const int d = p.moves[i].tile - p.moves[i - 1].tile;
            if (gap < 0 || d < gap) gap = d;
        }
        // A move counts when either neighbour is at most one tile away, so two moves on tiles 7
        // and 8 add two to combined.
        const bool near = (i > 0 && p.moves[i].tile - p.moves[i - 1].tile <= 1) ||
                          (i + 1 < p.moves.size() && p.moves[i + 1].tile - p.moves[i].tile <= 1);
        p.combined += near;
        p.movesByKind[MoveName(p.moves[i].kind)] += 1;
    }
    if (gap >= 0 && chart.bpm > 0) p.shortestGap = gap * 60.0 / chart.bpm;
    p.combinedShare = p.moves.empty() ? 0 : static_cast<double>(p.combined) / static_cast<double>(p.moves.size());
    // Adds a zero for kinds that did not occur and leaves existing counts alone. StatsRow reads
    // these keys with at(), which throws on a missing one.
    for (const char* k : {"lane", "jump", "glide"}) p.movesByKind.emplace(k, 0);

    for (const Placement& o : chart.objects) {
        const std::string& k = o.kind->name;
        if (k == "diamond") ++p.diamonds;
        else if (k == "crown") ++p.crowns;
        else if (k != "colorswitch" && k != "rotator") p.hazardsByKind[k] += 1;
    }
    // Gaps: runs of rows where a lane has nothing under it (a blinking tile counts as floor here).
    auto open = [&](int t) {
        // One lane without floor is enough here, whereas Cells asks for a jump only where all
        // three lanes are empty.
        for (int l = 0; l < 3; ++l) {
            if (chart.floor[static_cast<std::size_t>(t)][static_cast<std::size_t>(l)]) continue;
            const bool blink = std::any_of(chart.objects.begin(), chart.objects.end(),
                                           [&](const Placement& o) { return o.tile == t && o.lane == l - 1 && o.kind->isFloor; });
            if (!blink) return true;
        }
        return false;
    };
    int gaps = 0;
    // Counts a run at its first row: open rows 4, 5 and 9 make two gaps.
    for (int t = 0; t < n; ++t) gaps += open(t) && !(t > 0 && open(t - 1));
    if (gaps) p.hazardsByKind["gap"] = gaps;
    return p;
}

std::string StatsHeader() {
    return "level       tiles  seconds  moves/16 (min med max)  closest  combined  lane jump glide  hazards  pickups";
}

std::string StatsRow(const std::string& name, const Profile& p) {
    int hazards = 0;
    for (const auto& [k, v] : p.hazardsByKind) hazards += v;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-10s  %5d  %7.1f  %6d %5.1f %4d        %5.2fs  %7.0f%%  %4d %4d %5d  %7d  %3d+%d", name.c_str(),
                  p.tiles, p.seconds, p.densityMin, p.densityMedian, p.densityMax, p.shortestGap, p.combinedShare * 100,
                  p.movesByKind.at("lane"), p.movesByKind.at("jump"), p.movesByKind.at("glide"), hazards, p.diamonds, p.crowns);
    // The fixed buffer holds only the columns; the parts of varying length are appended to a
    // string, so a long list of kinds is not cut off.
    std::string row = buf;
    if (!p.passable) row += "  (no way through at tile " + std::to_string(p.blockedTile) + ")";
    std::string kinds;
    for (const auto& [k, v] : p.hazardsByKind) kinds += (kinds.empty() ? "" : " ") + k + " " + std::to_string(v);
    return row + "  [" + kinds + "]";
}

} // namespace chart
