#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputScript.h"

// A kept run: a short text header (what was played, how it ended) and the run's input in the
// input-script format, so that the same build plays it again to the same result.
//
//   vorlen-replay 2
//   build 0.1
//   level 3
//   tempo 1
//   audio-offset-ms 0
//   screen 1080 1920 440          (width, height, dots per inch of the screen played on)
//   clock-start 3.35 3.35 0.0067  (unscaled time, game time, fixed-step remainder where the input starts)
//   completion 1
//   diamonds 10
//   crowns 3
//   perfect yes
//   deaths 0
//   practice-from 2        (only for a practice run started at a checkpoint)
//   input
//   <input script lines, frames counted from the session's first frame>
//   frames
//   <frame> <seconds> [<step>]    (from that frame on, each frame lasts <seconds> unscaled;
//                                  <step>: that one frame's run step, when it was not the
//                                  frame's scaled time because the run followed its music)
//
// The frame lines count as the input lines after the script's first wait do, or from the
// session's first frame when the script starts with no wait. Version 1 files have no screen,
// clock-start or frames lines: they were played headless at the default frame time.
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

struct ReplayScreen {
    int width = 0;
    int height = 0;
    float dpi = 0;
    bool operator==(const ReplayScreen&) const = default;
};

// How the run's time went.
struct ReplayClock {
    double startUnscaled = 0;
    double startTime = 0;
    double startRemainder = 0;
    struct Change {
        std::int64_t frame = 0;
        double seconds = 0;
        std::optional<float> step;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> frames; // ascending frames
    bool operator==(const ReplayClock&) const = default;

    // The unscaled seconds of `frame` (empty before the first line).
    std::optional<double> SecondsAt(std::int64_t frame) const;
    // The kept run step of `frame`, if it has one.
    std::optional<float> StepAt(std::int64_t frame) const;
    // The last frame a line names (-1 when there is none).
    std::int64_t lastFrame() const { return frames.empty() ? -1 : frames.back().frame; }
};

struct Replay {
    static constexpr int kVersion = 2;
    static constexpr int kOldestVersion = 1;
    static constexpr int kMostDeaths = 1000000;

    int version = kVersion;
    std::string build;
    int level = 1;
    double tempo = 1;          // below 1: a practice run at that tempo
    int practiceFrom = 0;      // the checkpoint a practice run started at; 0: the level's start
    int audioOffsetMs = 0;
    ReplayResult result;
    // Version 2 and later.
    std::optional<ReplayScreen> screen;
    std::optional<ReplayClock> clock;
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
