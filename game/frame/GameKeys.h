#pragma once
#include <span>

#include "engine/input/KeyCode.h"

// What each key and game controller button means in the game: one table for the run, the menus
// and the back key, so that a key and the gesture or button it stands for do the same thing.
namespace GameKeys {

enum class Action {
    laneLeft,   // the run: as a swipe left
    laneRight,  // as a swipe right
    jump,       // as a swipe up (also starts the run from the in-game screen)
    glide,      // as a swipe down
    back,       // the back key: closes a popup, leaves the end screen, quits from the main menu
    pause,      // pauses a run, and resumes it from the pause panel
    press,      // presses the focused button of a menu or popup
    focusNext,  // moves the menu focus on (Tab, down)
    focusPrevious,
    pageNext,   // turns the level carousel of the main menu
    pagePrevious,
};

// The keys bound to `action`.
std::span<const engine::KeyCode> Keys(Action action);
// A key bound to `action` went down in this frame.
bool Pressed(Action action);

} // namespace GameKeys
