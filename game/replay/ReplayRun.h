#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "game/replay/Replay.h"

// Between a played run (the bot's result object) and its replay.
namespace ReplayRun {

// The result part of a run's result object.
ReplayResult ResultOf(const nlohmann::json& run);

// The replay of a run of `level` that ended as `run` says, with the session's input so far.
Replay Make(const nlohmann::json& run, int level, std::string input);

// Keeps the run in the data folder's replays and returns its path; a failure is logged (and
// the path empty), the run goes on.
std::string Keep(const std::string& dataDir, const Replay& replay);

} // namespace ReplayRun
