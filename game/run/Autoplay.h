#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/InputEvent.h"
#include "game/run/Practice.h"

namespace engine {
struct AppOptions;
}
struct GameOptions;
class LevelDecore_Animated;
class LevelObject_Disappearing;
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
        bool high = false;     // an obstacle at head height that a glide passes under
        bool pickup = false;
    };
    struct Row {
        std::array<Cell, kLanes> lanes{};
        bool known = false;      // something at or beyond this tile has flown in
        bool jumpAcross = false; // every lane needs a jump here (a swinging blade)
        float jumpAt = 0;        // run distance where such a jump starts
    };

    // Scratch of the lane planner, kept by the caller so that planning allocates nothing once
    // it has grown to the horizon.
    struct PlanScratch {
        std::vector<std::array<std::pair<int, int>, kLanes>> best;
        std::vector<std::array<int, kLanes>> from;
    };

    // The lanes (-1, 0, +1) to stand in on rows[0], rows[1], ...: the cheapest path that
    // changes at most one lane per tile, stays clear of hard cells while it moves, and passes
    // pickups when it can. `start` is the lane the runner heads for now.
    static std::vector<int> PlanLanes(const std::vector<Row>& rows, int start);
    static void PlanLanes(const Row* rows, int count, int start, std::vector<int>& path, PlanScratch& scratch);
    static int CellCost(const Row& row, int lane);

    // One finger gesture: down, a move past the swipe threshold, up, on three frames.
    enum class Gesture { left, right, up, down };

    // A laser gate as the runner has watched it: where the runner was when its first beam lit
    // (the gate then lights one slot of its order per beat, a bar long, over and over).
    struct GateSight {
        const LevelDecore_Animated* gate = nullptr;
        bool woke = false;
        float wokeAt = 0; // run distance when its first beam was seen lit
    };
    // The lanes (bit lane + 1) whose beam is lit at some moment while the runner's body
    // touches the beams, from run distance `nearZ` to `farZ`, for a gate of animation `type`
    // that lit its first beam when the runner stood at `wokeAt`; `holdTiles` is how long a
    // beam lingers after its slot, in tiles of run.
    static int LitLanesWhilePassing(int type, float wokeAt, float nearZ, float farZ, float holdTiles);

    // Whether a blinking tile stands all the time from `from` to `to` seconds of game time from
    // now, going by its own timer (a tile still flying in is taken to start blinking now).
    static bool StandsThrough(const LevelObject_Disappearing& tile, float from, float to);

    // Reads the world around the runner into rows from the runner's tile on. With `gates`
    // the bot remembers when each gate woke and marks the lanes its beams will block.
    static std::vector<Row> Look(const LevelManager& lm, int firstTile, float* runnerZ);
    static void Look(const LevelManager& lm, int firstTile, float* runnerZ, std::vector<Row>& rows,
                     std::vector<GateSight>* gates);

    // The nearest move that has its moment (a jump or a glide) as the bot last saw it.
    struct Timed {
        bool valid = false;
        int tile = 0;
        bool glide = false;
        float at = 0; // run distance where the move is best made
    };

    // What the bot's plan asks for ahead: its lane changes in order, the first one next.
    struct Plan {
        std::array<Gesture, kHorizon> changes{};
        int count = 0;
        int seenTo = -1000; // the farthest tile the bot has seen
    };

    // The per-frame decisions of the bot, on buffers it keeps between frames.
    class Bot {
    public:
        Bot();
        // The swipe to start this frame, if any; `frameTime` is the frame's time step.
        std::optional<Gesture> Decide(const LevelManager& lm, float frameTime);
        const std::vector<Row>& rows() const { return m_rows; }
        const Timed& timed() const { return m_timed; }
        // The lane changes of the bot's plan in order, also while it must wait to make them,
        // and how far it has seen.
        const Plan& plan() const { return m_plan; }

    private:
        Timed m_timed;
        Plan m_plan;
        std::vector<Row> m_rows;
        std::vector<int> m_path;
        PlanScratch m_scratch;
        std::vector<GateSight> m_gates;
        int m_jumpedFor = -1000;
    };

    // A person's limits on the bot, from its skill: at 1 there are none (the perfect bot); at
    // 0.5 it plays like a casual player, 300 ms to react, ±60 ms timing, a move per 150 ms.
    struct Limits {
        float reaction = 0; // seconds from seeing what asks for a move to making it
        float timing = 0;   // how far a jump or a glide may miss its moment, either way, seconds
        float minGap = 0;   // shortest time between two moves
    };
    static Limits LimitsFor(float skill);

    // The seeded random source of a Human: numbers from -1 to 1, the same for the same seed.
    class Draws {
    public:
        explicit Draws(std::uint32_t seed);
        double Uniform();

    private:
        std::uint64_t m_state;
    };

    // The bot's moves as a person of limited skill makes them: each lane change of the plan a
    // reaction time after the plan first asked for it, jumps and glides at their moment with
    // some error and never before a reaction time after their tile was seen, and no two
    // moves closer than the limit. What was seen together is answered together: a second move
    // does not wait a new reaction time after the first. Draws come from its own seeded
    // source, so a seed gives the same run every time.
    class Human {
    public:
        Human(Limits limits, std::uint32_t seed);
        // The move to make now, given the bot's wish `wish` this frame, its plan and its
        // nearest timed move; `now` is the run's time in seconds, `runnerZ` and `speed` the
        // runner's run distance and speed.
        std::optional<Gesture> Filter(std::optional<Gesture> wish, const Plan& plan, const Timed& timed, float now, float runnerZ,
                                      float speed);

    private:
        float SeenAt(int tile) const;
        static constexpr int kSeenSlots = 64;
        Limits m_limits;
        Draws m_draws;
        float m_lastMove = -1000;
        float m_lastZ = 0;
        std::array<float, kSeenSlots> m_seenAt{}; // when each tile was first seen, by tile modulo
        int m_seenTo = -1000;
        std::array<Gesture, kHorizon> m_pending{}; // the planned lane changes being answered
        std::array<float, kHorizon> m_pendingAt{}; // when each answer can come
        int m_pendingCount = 0;
        int m_timedTile = -1000, m_firedTile = -1000;
        float m_timedOffset = 0;
    };

    struct PlayOptions {
        int level = 1;                        // 1-based: plays GameManager::LevelSceneName(level - 1)
        float skill = 1;                      // below 1 the bot plays through a Human
        std::uint32_t seed = 0;               // the Human's random source
        bool drive = true;                    // false: the fingers come from elsewhere (a script)
        std::optional<std::int64_t> maxFrames;
        bool progress = true;                 // a line on stderr every tenth of the level
        std::optional<Practice> practice;     // the run is practice at this tempo and start
    };
    // Selects the level, starts the run with the swipe up and plays frames on the installed app
    // loop until the run is over (or a limit is reached); returns the result object.
    static nlohmann::json Play(const PlayOptions& options);

    // `--autoplay`: the bot plays the level (or every run of a script's session) on the app loop.
    static std::optional<int> Run(const engine::AppOptions& app, const GameOptions& options);

    // A session whose menus are worked by someone else (`--autoplay --script FILE` without
    // --level): from now on the bot plays every run the game starts, from its first frame in
    // the state `playing` until it leaves it; the fingers that start runs and tap the screens
    // are the script's. Its fingers are numbered from kSessionFinger, clear of a script's.
    static constexpr int kSessionFinger = 10;
    static void PlayEveryRun(bool progress);
};
