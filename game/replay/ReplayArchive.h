#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/replay/Replay.h"

// The replays folder of the data folder: every finished or failed run is kept there as
// "run-<number>-level<NN>.replay". The best run of each level stays always; of the others the
// newest kKeepOthers stay, the oldest go first.
class ReplayArchive {
public:
    static constexpr std::size_t kKeepOthers = 50;
    static constexpr const char* kFolder = "replays";

    struct Entry {
        std::string file;
        std::int64_t number = 0; // higher: newer
        int level = 0;
        bool readable = false;   // a file that does not read as a replay is never a level's best
        bool practice = false;   // nor is a practice run: it is no record of the level
        ReplayResult result;
    };
    // The files to remove: all but each level's best (the first of equals) and the newest
    // `keepOthers` of the rest.
    static std::vector<std::string> ToDrop(const std::vector<Entry>& entries, std::size_t keepOthers = kKeepOthers);

    // The replays in <dataDir>/replays (files of other names are left alone).
    static std::vector<Entry> List(const std::string& dataDir);
    // Writes the replay as the newest file and applies the keeping rules; returns its path, or
    // empty with `error` set.
    static std::string Keep(const std::string& dataDir, const Replay& replay, std::string& error);
};
