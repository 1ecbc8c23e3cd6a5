#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The game's own command-line values (app/VorlenApp.cpp parses them; the engine's are in
// engine::AppOptions).
struct GameOptions {
    std::string cloudDir; // empty: <data dir>/../vorlen-cloud
    std::string cloudUrl; // a cloud server in place of the cloud dir; empty: $VORLEN_CLOUD_URL, else none
    std::string shareDir; // empty: $XDG_PICTURES_DIR/Vorlen, else ~/Pictures/Vorlen
    std::string replayFile; // --replay: play this kept run headless and check its result
    bool autoplay = false;
    std::optional<double> skill;      // --skill: how well the bot plays, 0 to 1 (1: perfectly)
    std::optional<std::int64_t> seed; // --seed: the bot's random source
    std::optional<int> practiceTempo; // --practice-tempo: the level's run as practice at 50, 75 or 100 %
    std::optional<int> practiceFrom;  // --practice-from: the practice starts at this checkpoint (0: the start)
    std::optional<int> level;
    // --level with a name instead of a number (level is then 0): the game finds its scene.
    std::string levelName;
    bool dumpPrefs = false;
    bool saveStorm = false; // debug: save every frame and report it, for crash-safety checks

    bool operator==(const GameOptions&) const = default;
};
