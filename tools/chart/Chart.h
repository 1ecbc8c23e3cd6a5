#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Level charts: a compact text a person can read and edit, compiled into a level scene.
//
//   # comment (also after a value, after a space)
//   bpm 128                tempo; one tile is passed per beat (required, > 0)
//   length 64              tiles (= beats), the number of track rows (required, > 0)
//   lookahead 8            tiles ahead where objects start to fly in (default 8)
//   fov 90                 field of view while the level is played (default 90)
//   music Level_01         song under Sound/Music/ (default: the scene's name)
//   checkpoint 32          a checkpoint at the start of this tile (any number of lines)
//   root LevelIntro        the root component: Level (default) or LevelIntro (the intro)
//   inplaceparticles true  every object pops the in-place effect when it lands (the intro)
//   text 6 TUTORIAL_RIGHT right countdown
//                          a tutorial text standing over tile 6: its localization term, the
//                          swipe it teaches (none by default) and whether it counts down
//   track                  the rows follow, the first row is tile 0
//   .      .      .        one row per tile: the lanes -1, 0, +1
//   .      diamond _       "." floor, "_" a gap, or an object standing on floor;
//   _crown .      .        a "_" in front of an object leaves the floor out under it
//   hammer(from=right, beatsBetweenHammers=2)  .  .    parameters in brackets, no spaces
//   end                    closes the track; the end portal stands two tiles before it
//
// Objects: diamond, crown, block, spikes, overhead, breakable, cannon, hammer, pendulum,
// disappearing (a tile that blinks: it is the floor), colorswitch, rotator and lasergate (these
// three span the track and are written in the middle lane; a gate stands on tile 4 or later, since
// it wakes when the runner is four tiles before it and lights one ray a beat). Every object takes
// tweenInBeatDelay, scaleInWithTween and cullable; the kinds' own parameters are listed in KindTable().
//
//   overhead               a beam across one lane at head height that drops in when it lands:
//                          a standing or jumping runner hits it, a gliding one passes under
//   disappearing(hideAt=2) instead of timeVisible/timeInvisible/toggleIterations: the tile blinks
//                          twice once it has landed and is gone for good when the runner is
//                          hideAt tiles from it (0.5 up to the landing distance, 5.5 tiles with
//                          the default lookahead, less 0.5)
//   cannon                 its shots fly down its lane towards the runner and break a breakable
//                          standing in their way
namespace chart {

struct Diagnostic {
    int line = 0;
    int column = 0;
    std::string message;
};

enum class ParamType { number, integer, boolean, color, choice };

struct ParamSpec {
    std::string name;
    ParamType type = ParamType::number;
    std::vector<std::string> choices; // for choice
    std::string field;                // the component field it sets; empty: the chart's own
};

struct KindSpec {
    std::string name;       // as written in a chart
    std::string prefab;     // resource path of the prefab
    std::string component;  // component type on the prefab's root
    bool spansTrack = false;
    bool isFloor = false;   // stands in for the floor tile
    bool isDecor = false;   // listed with the decor, not tweened
    bool bindsLevel = false;
    bool beatAnimator = false; // the root animator's clips are authored at 120 BPM: it runs at the level's tempo
    std::vector<ParamSpec> params;
};

const std::vector<KindSpec>& KindTable();
// Tiles between the runner and an object's tile at the moment the object lands.
inline double LandingDistance(int lookahead, double tweenInBeatDelay) { return lookahead - tweenInBeatDelay - 1.5; }
const KindSpec* FindKind(std::string_view name);

struct Placement {
    const KindSpec* kind = nullptr;
    int tile = 0;
    int lane = 0; // -1, 0, +1
    std::map<std::string, nlohmann::json> values; // field -> value
    std::map<std::string, std::string> own;       // the chart's own parameters (a hammer's side, a tile's hideAt)
    int line = 0, column = 0;
};

struct TutorialLine {
    int tile = 0;
    std::string term;
    std::string direction = "none";
    bool countDown = false;
    int line = 0, column = 0;
};

struct Chart {
    double bpm = 0;
    int length = 0;
    int lookahead = 8;
    double fov = 90;
    std::string music;
    std::string root = "Level";     // or "LevelIntro" for the first-start intro
    bool inPlaceParticles = false; // every object plays the in-place effect when it lands
    std::vector<int> checkpoints;
    // floor[tile][lane + 1]
    std::vector<std::array<bool, 3>> floor;
    std::vector<Placement> objects;
    std::vector<TutorialLine> texts;
    int endTile = -1;
};

// Parses a chart; false with at least one entry in `errors` when it is not a valid level.
bool Parse(std::string_view text, Chart& out, std::vector<Diagnostic>& errors);
// "<file>:<line>:<column>: <message>"
std::string Format(const std::string& file, const Diagnostic& d);
// The level scene of a parsed chart, in the scene file format.
nlohmann::json BuildScene(const Chart& chart, const std::string& sceneName);

// Counts of what a chart places, for checks and tests.
struct Totals {
    int diamonds = 0, crowns = 0, checkpoints = 0;
    std::map<std::string, int> kinds;
};
Totals Count(const Chart& chart);

} // namespace chart
