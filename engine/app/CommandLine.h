#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The options of the `vorlen` command line.
struct AppOptions {
    bool headless = false;
    std::optional<std::int64_t> frames;
    std::optional<std::string> until;
    std::string dataDir;  // empty: the default (see ResolveDirectories)
    std::string cloudDir; // empty: <data dir>/../vorlen-cloud
    std::string cloudUrl; // a cloud server in place of the cloud dir; empty: $VORLEN_CLOUD_URL, else none
    std::string shareDir; // empty: $XDG_PICTURES_DIR/Vorlen, else ~/Pictures/Vorlen
    bool trace = false;
    std::string scriptFile;
    std::string recordFile;
    std::string replayFile; // --replay: play this kept run headless and check its result
    std::optional<double> simulateFrameMs;
    bool autoplay = false;
    std::optional<double> skill;      // --skill: how well the bot plays, 0 to 1 (1: perfectly)
    std::optional<std::int64_t> seed; // --seed: the bot's random source
    std::optional<int> practiceTempo; // --practice-tempo: the level's run as practice at 50, 75 or 100 %
    std::optional<int> practiceFrom;  // --practice-from: the practice starts at this checkpoint (0: the start)
    std::optional<int> level;
    // --level with a name instead of a number (level is then 0): the game finds its scene.
    std::string levelName;
    std::string screenshotFile;
    // --screenshot-at: a picture after each of these frames (ascending, no repeats) into this folder.
    std::vector<std::int64_t> screenshotFrames;
    std::string screenshotDir;
    bool dumpPrefs = false;
    bool dumpUi = false;
    bool saveStorm = false; // debug: save every frame and report it, for crash-safety checks
    std::optional<int> fps;                  // timing checks: the window's frame rate, over the setting
    std::optional<double> hitchEverySeconds; // timing checks: a 100 ms stall this often
    // debug: scene objects ("Root/Child/...") kept switched off, to picture a frame without them
    std::vector<std::string> without;
    bool help = false;

    bool operator==(const AppOptions&) const = default;
};

struct ParsedCommandLine {
    std::optional<AppOptions> options; // empty when the line is bad
    std::string error;                 // names the bad flag or value
};

// Parses the arguments after the program name. Both "--flag value" and "--flag=value" work;
// a value that starts with "--" counts as missing.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text printed by --help and after a bad argument.
std::string UsageText();

// Fills dataDir and cloudDir when empty: $XDG_DATA_HOME/vorlen (when set to an absolute path),
// else $HOME/.local/share/vorlen; the cloud folder is "vorlen-cloud" beside the data folder;
// cloudUrl, when empty, from $VORLEN_CLOUD_URL; the share folder is $XDG_PICTURES_DIR/Vorlen (when absolute), else $HOME/Pictures/Vorlen.
// Returns an error text when no home folder is known, empty on success.
using EnvLookup = std::function<const char*(const char*)>;
std::string ResolveDirectories(AppOptions& options, const EnvLookup& env);

} // namespace engine
