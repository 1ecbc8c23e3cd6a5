#pragma once
#include <string>
#include <string_view>

#include "engine/input/InputScript.h"

// A kept run: a short text header (what was played, how it ended) and the run's input in the
// input-script format, so that the same build plays it again to the same result.
//
//   vorlen-replay 1
//   build 0.1
//   level 3
//   tempo 1
//   audio-offset-ms 0
//   completion 1
//   diamonds 10
//   crowns 3
//   perfect yes
//   deaths 0
//   practice-from 2        (only for a practice run started at a checkpoint)
//   input
//   <input script lines, frames counted from the session's first frame>
struct ReplayResult {
    float completion = 0; // 0..1
    int diamonds = 0;
    int crowns = 0;
    bool perfect = false;
    int deaths = 0;

    bool operator==(const ReplayResult&) const = default;
    // Orders runs of one level: more completed, then more pickups, a perfect run, fewer deaths.
    bool BetterThan(const ReplayResult& other) const;
    // "completion 1, diamonds 10, ..." for messages.
    std::string Describe() const;
};

struct Replay {
    static constexpr int kVersion = 1;
    static constexpr int kMostDeaths = 1000000;

    int version = kVersion;
    std::string build;
    int level = 1;
    double tempo = 1;          // below 1: a practice run at that tempo
    int practiceFrom = 0;      // the checkpoint a practice run started at; 0: the level's start
    int audioOffsetMs = 0;
    ReplayResult result;
    // The input script: the lines after the "input" line.
    std::string input;
    // The file's line of the first input line (messages about input lines name file lines).
    int inputLine = 1;

    // The file's text; `input` is written after the header as it is.
    std::string Format() const;
    // On failure `error` is "<fileName>:<line>: <what is wrong>" and `out` is untouched.
    static bool Parse(std::string_view text, std::string_view fileName, Replay& out, std::string& error);
    static bool Load(const std::string& path, Replay& out, std::string& error);
    // The input as a script whose lines are numbered as in the file.
    bool Script(std::string_view fileName, engine::InputScript& out, std::string& error) const;
};

// The build that writes replays; an older build's replay may play differently.
const char* ReplayBuild();
