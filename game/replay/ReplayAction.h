#pragma once
#include <cstdint>
#include <optional>
#include <string>

// `--replay FILE`: plays the kept run on the installed app loop (at most `maxFrames` frames) and
// returns the exit code: 0 when it ends as the file says, 1 otherwise, 2 for no readable replay.
int PlayReplay(const std::string& file, std::optional<std::int64_t> maxFrames);
