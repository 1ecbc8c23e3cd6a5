#pragma once

enum class GameplayState : int {
    waiting = 0,
    playing = 1,
    died = 2,
    dead = 3,
    useCheckpoint = 4,
    gameOver = 5,
    restart = 6,
    intro = 7,
};

enum class CollectType : int { diamond = 0, crown = 1 };

// Lower-camel name of a state, as traces and results show it.
const char* GameplayStateName(GameplayState state);
