#pragma once
#include <optional>

#include "game/frame/GameOptions.h"

// `--level N` without --autoplay (and `--level NAME`): opens the level as the main menu's Play
// does and leaves the run to the player; an exit code when there is no such level.
std::optional<int> PlayLevelAction(const GameOptions& options);
