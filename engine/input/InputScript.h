#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputEvent.h"

namespace engine {

// A written or recorded input session. One event per line:
//
//   <frame> down|move|up|cancel <finger> <x> <y>     a finger (pixels, origin bottom-left)
//   <frame> key <name>                               a key pressed and released
//   <frame> keydown <name> / <frame> keyup <name>    a key held over several frames
//   <frame> mouse down|up <button> <x> <y>           mouse buttons 0, 1, 2
//   <frame> mouse move <x> <y>
//   set mouse-as-touch on|off                        the mouse acts as finger 0 (or not)
//   <frame> tap <Scene/Path/To/Element>              finger 0 down at the element's centre,
//                                                    up in the next frame (see ScriptedInput)
//   <frame> wait <Scene/Path/To/Element>             hold the lines after this one until the
//                                                    element is visible (see below)
//   # a comment (also after an event)
//
// Key names are those of KeyCode (KeyCodeName), in any case: Escape (also Esc, Back), Return
// (also Enter), Space, Tab, A...Z, Alpha0...Alpha9, UpArrow, DownArrow, LeftArrow, RightArrow,
// F1...F12, LeftShift... and a game controller's GamepadA, GamepadB, GamepadX, GamepadY,
// GamepadBack, GamepadStart, GamepadUp, GamepadDown, GamepadLeft, GamepadRight (the d-pad and
// the left stick). A recording writes every key the window delivered, controller buttons too.
//
// <frame> counts Input::BeginFrame calls from 0; "@<seconds>" instead of a frame delivers the
// event in the first frame whose input time has reached that many seconds.
//
// A wait starts at its frame and ends in the first frame that begins with the element shown
// (active, its canvas on, not faded out; whether a touch would reach it is not asked). The lines
// after a wait count their frames and seconds from the frame in which it ended, so
// "0 tap <path>" right after it taps in that frame; lines before it keep their own frames. A
// path that is not there yet is waited for; a run that ends during a wait says so on stderr.
struct ScriptedEvent {
    InputEvent event;
    bool timed = false;
    std::int64_t frame = 0;
    double seconds = 0;
    int line = 0;
    // A tap on a UI element by scene path: `event` is its touch-down, placed when played.
    std::string tapPath;
    // A wait for a UI element by scene path: no input of its own.
    std::string waitPath;
    // The number of wait lines above this one: its frame counts from the end of the last.
    int segment = 0;
};

struct InputScript {
    std::string name;
    std::vector<ScriptedEvent> events;
    // From a "set mouse-as-touch" line (the last one counts); applied when the script is played.
    std::optional<bool> mouseAsTouch;

    // On failure `error` lists each bad line as "<fileName>:<line>: <what is wrong>" (one per
    // line, at most ten) and `out` is left empty.
    static bool Parse(std::string_view text, std::string_view fileName, InputScript& out, std::string& error);
    static bool Load(const std::string& path, InputScript& out, std::string& error);
    // The line (without newline) that Parse reads back as exactly this event at this frame.
    static std::string FormatEvent(std::int64_t frame, const InputEvent& e);
    static std::string FormatMouseAsTouch(bool on) { return on ? "set mouse-as-touch on" : "set mouse-as-touch off"; }

    // Moves the fingers and the mouse to a screen of another shape and density: the point where a
    // finger (or the mouse's first held button) goes down scales by `screenScale`, and its way on
    // from there by `gestureScale` in both axes, so that the gesture keeps its direction and, with
    // the ratio of the two screens' densities, its length on the glass. Taps on UI paths stay as
    // they are (they are placed when played).
    void PlaceOnScreen(Vector2 screenScale, float gestureScale);
};

} // namespace engine
