#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/input/InputEvent.h"
#include "engine/input/KeyCode.h"
#include "engine/input/Touch.h"

namespace engine {

// Something that feeds raw events just before a frame's input is built (the script player).
class InputSource {
public:
    virtual ~InputSource() = default;
    // Push (Input::Push) the events due in `frame`, whose input time is `time` seconds.
    virtual void Pump(std::int64_t frame, double time) = 0;
};

// Receives every raw event the queue delivered, with the frame it was delivered in.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void Record(std::int64_t frame, const InputEvent& e) = 0;
};

// Per-frame touches, pointer and keys, on the main thread. Backends push raw events at any
// time between frames; BeginFrame, called by the app loop once per frame before any game
// code, turns them into this frame's state, which stays the same for the whole frame.
//
// Touch rules: a touch that did not move in a frame is Stationary; an Ended or Canceled touch
// shows for exactly one frame; a touch that goes down and up within one frame shows Began
// first and Ended in the next frame. Frames are numbered from 0 by BeginFrame calls.
class Input {
public:
    // --- reading (game code) ---
    static int touchCount();
    // A touch of this frame in down order; an out-of-range index gives a Canceled touch with
    // fingerId -1 and logs a warning.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();

    static Vector2 mousePosition();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    // Held now or pressed during this frame.
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKeyDown();

    // When on, the left mouse button acts as finger 0: press, drag and release make a touch.
    static void SetMouseAsTouch(bool on);
    static bool mouseAsTouch();

    // --- feeding (backends) ---
    static void Push(const InputEvent& e);
    // Takes the raw events queued since the last BeginFrame out of the queue: they never reach
    // this frame's state (a replay being watched keeps the player's own fingers out of the run).
    static std::vector<InputEvent> TakeQueued();
    static void PushTouch(InputEventType type, int finger, Vector2 position) {
        Push(InputEvent::TouchEvent(type, finger, position));
    }
    static void PushKey(InputEventType type, KeyCode key) { Push(InputEvent::KeyEvent(type, key)); }
    static void PushMouse(InputEventType type, int button, Vector2 position) {
        Push(InputEvent::MouseEvent(type, button, position));
    }
    static void AddSource(InputSource* source);
    static void RemoveSource(InputSource* source);
    // At most one recorder; nullptr detaches it.
    static void SetRecorder(InputSink* recorder);

    // --- the loop ---
    // Starts the next frame at input time `now` (seconds since start; used by timed script
    // lines and tap counting). The overload without arguments reads Time::unscaledTime.
    static void BeginFrame(double now);
    static void BeginFrame();
    // The current frame number; -1 before the first BeginFrame.
    static std::int64_t frame();
    static double time();

    // Forgets all state, queued events, sources, the recorder and the frame count.
    static void Reset();
};

} // namespace engine
