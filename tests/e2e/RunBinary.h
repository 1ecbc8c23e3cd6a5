#pragma once
#include <string>
#include <vector>

// Runs the real `vorlen` binary with an argument vector (no shell) and an optional extra
// environment, and collects what it printed.
struct BinaryRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    // The last non-empty line of stdout.
    std::string LastLine() const;
};

// The lines of a run's stderr that tell of something drawn without its picture ("drawn white")
// or a resource that is missing; every run through RunVorlen fails its test when there are any.
std::string MissingArtLines(const std::string& err);

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadAll(const std::string& path);

// `unsetEnv` names variables to remove for the child (DISPLAY, WAYLAND_DISPLAY by default, so
// a run never opens a window on the tester's desktop); `setEnv` adds "NAME=value" entries.
BinaryRun RunVorlen(const std::vector<std::string>& args,
                    const std::vector<std::string>& unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"},
                    const std::vector<std::string>& setEnv = {});

// Starts the binary like RunVorlen, sends it a signal after `afterMs` milliseconds, then waits.
BinaryRun RunVorlenAndSignal(const std::vector<std::string>& args, int signalNumber, int afterMs);

// Like RunVorlenAndSignal, but the delay starts when stdout first shows a line beginning with
// `linePrefix` (or after 60 s without one); a run that ends first is not signalled.
BinaryRun RunVorlenAndSignalAfterLine(const std::vector<std::string>& args, int signalNumber,
                                      const std::string& linePrefix, int afterMs);

// Stores an integer preference in a data dir's prefs.db, as a session would have saved it.
// Empty on success, else what went wrong.
std::string StorePrefInt(const std::string& dataDir, const std::string& key, int value);
// The same for a text preference.
std::string StorePrefText(const std::string& dataDir, const std::string& key, const std::string& value);

// Leaves a data dir as a first session that saw the intro would: runs the binary for a few
// frames, then marks "playerSettings_hasSeenIntro". Empty on success, else what went wrong.
std::string SeedSeenIntro(const std::string& dataDir, const std::string& cloudDir);
