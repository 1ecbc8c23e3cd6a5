#pragma once
#include <cstdint>
#include <string>

#include "game/replay/Replay.h"

// "Watch": a kept run played back in the game. The level plays the run's input and clock with
// the game's UI hidden (it still works underneath, so the run's own taps reach it) and a thin
// progress bar and a "replay" label over it. The player's own input never reaches the run:
// Escape, the gamepad's back button, a tap or a click ends the watch. The watched run changes
// no record, statistic, achievement or kept replay; its end, or the player's, returns to the
// screen the watch came from.
class ReplayWatch {
public:
    // What is hidden while a replay is watched: the UI and a level's tutorial hints.
    static constexpr const char* kHiddenPaths[] = {"UI", "Level/Tutorial"};
    // Seconds of the kept wait before the run's first input that are shown; the rest of that
    // wait, in which the level has not flown in yet, runs unseen.
    static constexpr double kLeadInSeconds = 0.33;

    // Whether the game can play the replay: a run the game kept, whose input starts at the
    // in-game menu of a catalogue level.
    static bool Watchable(const Replay& replay);
    // The replay kept for the run just played, when it is of `levelNumber` (1-based) and can
    // be watched; empty otherwise.
    static std::string LastRunFile(int levelNumber);
    static void SetLastRunFile(const std::string& path, int levelNumber);
    // The best kept replay of `levelNumber` in the data folder that can be watched; empty when
    // there is none.
    static std::string BestFile(int levelNumber);

    // Starts watching the replay at `path`; false with `why` when it cannot be played.
    static bool Start(const std::string& path, std::string& why);
    static bool Watching();
    // 0..1 of the watched run played so far, from its first shown frame.
    static float Progress();
    // Ends the watch and returns to the screen it came from.
    static void Stop();
    // Drops a watch without returning anywhere (the loop and the scenes are going).
    static void Forget();
    // Whether the element at `path` is shown, as it would be without the watch's hiding.
    static bool Shown(std::string_view path);
};
