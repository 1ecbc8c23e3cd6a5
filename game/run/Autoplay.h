#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/InputEvent.h"

namespace engine {
struct AppOptions;
}
class LevelManager;
class Player;

// The autoplay bot: plays a level the way a player does. It looks at what stands in the world
// ahead of the runner (the level objects that have flown in: floor, obstacles, pickups) and
// swipes through the touch queue, so Swipes and the player see ordinary fingers.
class Autoplay {
public:
    static constexpr int kLanes = 3;
    static constexpr int kHorizon = 7; // tiles planned ahead

    // What the bot sees on one tile.
    struct Cell {
        bool floor = false;    // a floor tile has landed here
        bool shaky = false;    // the floor is a tile that blinks out
        bool hard = false;     // a wall, a hammer's lane, a cannon's line of fire: never here
        bool low = false;      // a low obstacle that a jump clears
        bool pickup = false;
    };
    struct Row {
        std::array<Cell, kLanes> lanes{};
        bool known = false;      // something at or beyond this tile has flown in
        bool jumpAcross = false; // every lane needs a jump here (a swinging blade)
        float jumpAt = 0;        // run distance where such a jump starts
    };

    // The lanes (-1, 0, +1) to stand in on rows[0], rows[1], ...: the cheapest path that
    // changes at most one lane per tile, stays clear of hard cells while it moves, and passes
    // pickups when it can. `start` is the lane the runner heads for now.
    static std::vector<int> PlanLanes(const std::vector<Row>& rows, int start);
    static int CellCost(const Row& row, int lane);

    // One finger gesture: down, a move past the swipe threshold, up, on three frames.
    enum class Gesture { left, right, up, down };

    // Reads the world around the runner into rows from the runner's tile on.
    static std::vector<Row> Look(const LevelManager& lm, int firstTile, float* runnerZ);

    struct PlayOptions {
        int level = 1;                        // plays the scene "Level_" + two digits
        bool drive = true;                    // false: the fingers come from elsewhere (a script)
        std::optional<std::int64_t> maxFrames;
        bool progress = true;                 // a line on stderr every tenth of the level
    };
    // Selects the level, starts the run with the swipe up and plays frames on the installed app
    // loop until the run is over (or a limit is reached); returns the result object.
    static nlohmann::json Play(const PlayOptions& options);

    // The "autoplay" app action.
    static std::optional<int> Run(const engine::AppOptions& options);
    static void Register();
};
