#pragma once
#include "engine/core/Vector2.h"
#include "engine/input/KeyCode.h"

namespace engine {

// One raw event from a backend (window, headless driver, script player), before Input turns
// the frame's events into touch, pointer and key states.
enum class InputEventType { TouchDown, TouchMove, TouchUp, TouchCancel, KeyDown, KeyUp, MouseDown, MouseMove, MouseUp };

struct InputEvent {
    InputEventType type = InputEventType::TouchMove;
    int finger = 0;               // touch events: the platform's finger id, 0 or more
    int button = 0;               // mouse down/up: 0 left, 1 right, 2 middle
    KeyCode key = KeyCode::None;  // key events
    Vector2 position;             // touch and mouse events: pixels, origin bottom-left

    static InputEvent TouchEvent(InputEventType t, int finger, Vector2 pos) {
        InputEvent e;
        e.type = t;
        e.finger = finger;
        e.position = pos;
        return e;
    }
    static InputEvent KeyEvent(InputEventType t, KeyCode k) {
        InputEvent e;
        e.type = t;
        e.key = k;
        return e;
    }
    static InputEvent MouseEvent(InputEventType t, int button, Vector2 pos) {
        InputEvent e;
        e.type = t;
        e.button = button;
        e.position = pos;
        return e;
    }
    bool operator==(const InputEvent&) const = default;
};

} // namespace engine
