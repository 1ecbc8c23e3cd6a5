/*
 * Turns queued raw events into a snapshot of touches, mouse buttons and keys that stays fixed
 * until the next frame. Push checks and queues events; BeginFrame clears the last frame's edges,
 * lets the sources push theirs, records the queue and applies it in order. A touch event that
 * would hide a phase game code has not seen yet goes to a carry list and is applied first in the
 * next frame. The mouse can feed the same touch path under its own internal key. All functions
 * share the one state returned by S, and nothing here locks it.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Screen.h"

namespace engine {

namespace {

// The mouse's own finger slot, so it never collides with a real finger 0.
constexpr int kMouseKey = -1;
// The finger id that game code sees for the mouse's touch; slots, taps and blocking use kMouseKey.
constexpr int kMouseFingerId = 0;
constexpr double kMultiTapSeconds = 0.5;
constexpr float kMultiTapInches = 0.25f;
// A backend gone wild must not grow the queue without bound.
constexpr std::size_t kMaxEventsPerFrame = 10000;
constexpr int kMouseButtons = 3;
constexpr std::size_t kKeyCount = static_cast<std::size_t>(KeyCode::Count);

// One finger that is down, or that ended in this frame. The key identifies it internally and
// differs from touch.fingerId for the mouse.
struct Slot {
    int key = 0;
    Touch touch;
    Vector2 framePos;  // position at the start of this frame
    bool begun = false;  // went down in this frame
    bool ended = false;  // ended or was cancelled in this frame
};

struct LastTap {
    int key;
    double time;
    Vector2 position;
    int count;
};

// Events move from queue, behind whatever is in carry, into work, and are applied from there. The
// slots are the working touches; the touches vector is the copy that game code reads.
struct InputState {
    std::vector<InputEvent> queue;
    std::vector<InputEvent> carry;  // touch events (internal keys) held back for the next frame
    std::vector<InputEvent> work;
    // Keys with an event already held back in this frame; their later events must wait too.
    std::vector<int> blocked;
    std::vector<Slot> slots;
    std::vector<Touch> touches;
    std::vector<LastTap> lastTaps;
    std::vector<InputSource*> sources;
    bool pumping = false;
    InputSink* recorder = nullptr;
    bool droppedWarned = false;

    Vector2 mousePos;
    bool mouseHeld[kMouseButtons] = {};
    bool mouseDown[kMouseButtons] = {};
    bool mouseUp[kMouseButtons] = {};
    std::bitset<kKeyCount> keyHeld, keyDown, keyUp;
    bool mouseAsTouch = false;

    std::int64_t frame = -1;
    double time = 0;
};

// A function-local static is built on first use, so calls made during static initialisation
// elsewhere also find a constructed state.
InputState& S() {
    static InputState s;
    return s;
}

bool IsTouch(InputEventType t) {
    return t == InputEventType::TouchDown || t == InputEventType::TouchMove || t == InputEventType::TouchUp ||
           t == InputEventType::TouchCancel;
}

bool IsMouse(InputEventType t) {
    return t == InputEventType::MouseDown || t == InputEventType::MouseMove || t == InputEventType::MouseUp;
}

// The pointer goes into the slots vector, so adding or erasing a slot invalidates it.
Slot* FindSlot(InputState& s, int key) {
    for (Slot& sl : s.slots)
        if (sl.key == key) return &sl;
    return nullptr;
}

bool Blocked(const InputState& s, int key) { return std::find(s.blocked.begin(), s.blocked.end(), key) != s.blocked.end(); }

// The radius in pixels: 40 at 160 dpi, or 62.5 when the dpi is unknown and 250 is assumed.
float MultiTapRadius() { return (Screen::dpi > 0 ? Screen::dpi : 250.0f) * kMultiTapInches; }

// A press continues a series when it starts at most 0.5 seconds after the same key's last release
// and close to where that release happened. With a release at 1.0 s that had count 1, a press
// there at 1.4 s counts 2 and one at 1.6 s counts 1. Both times are frame times, so events within
// one frame share a time.
int TapCountFor(InputState& s, int key, Vector2 pos) {
    for (const LastTap& t : s.lastTaps)
        if (t.key == key) {
            if (s.time - t.time <= kMultiTapSeconds && Vector2::Distance(t.position, pos) <= MultiTapRadius())
                return t.count + 1;
            return 1;
        }
    return 1;
}

// Keeps one record per key, overwritten on each release. Neither the length nor the travel of the
// press is checked, so a long drag is remembered too.
void RememberTap(InputState& s, const Slot& sl) {
    for (LastTap& t : s.lastTaps)
        if (t.key == sl.key) {
            t = {sl.key, s.time, sl.touch.position, sl.touch.tapCount};
            return;
        }
    s.lastTaps.push_back({sl.key, s.time, sl.touch.position, sl.touch.tapCount});
}

// A cancelled touch must not count towards a multi-tap, so the next press of this key starts again
// at 1.
void ForgetTap(InputState& s, int key) {
    std::erase_if(s.lastTaps, [key](const LastTap& t) { return t.key == key; });
}

// Applies one touch event for the slot `e.finger` (an internal key). Returns false when the
// event has to wait for the next frame.
bool ApplyTouch(InputState& s, const InputEvent& e) {
    const int key = e.finger;
    // Once one event of a finger waits, the later ones must wait as well, or they would overtake
    // it.
    if (Blocked(s, key)) return false;
    Slot* sl = FindSlot(s, key);
    switch (e.type) {
    case InputEventType::TouchDown:
        // The finger came down again in the frame it ended in; the old touch must show its last
        // phase before a new one takes the slot's place.
        if (sl && sl->ended) return false;
        if (sl) {
            // already down: the platform repeated itself, so take it as a move
            sl->touch.position = e.position;
            // In the frame it went down, a touch stays Began with no delta; only its position
            // follows.
            if (!sl->begun) {
                sl->touch.deltaPosition = e.position - sl->framePos;
                sl->touch.phase = sl->touch.deltaPosition == Vector2::zero() ? TouchPhase::Stationary : TouchPhase::Moved;
            }
            return true;
        } else {
            Slot n;
            n.key = key;
            n.touch.fingerId = key == kMouseKey ? kMouseFingerId : key;
            n.touch.position = e.position;
            n.touch.phase = TouchPhase::Began;
            n.touch.tapCount = TapCountFor(s, key, e.position);
            n.framePos = e.position;
            n.begun = true;
            s.slots.push_back(n);
        }
        return true;
    case InputEventType::TouchMove:
        if (!sl || sl->ended) return true;  // nothing down to move: dropped
        sl->touch.position = e.position;
        if (!sl->begun) {
            sl->touch.deltaPosition = e.position - sl->framePos;
            sl->touch.phase = sl->touch.deltaPosition == Vector2::zero() ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        return true;
    case InputEventType::TouchUp:
    case InputEventType::TouchCancel:
        if (!sl || sl->ended) return true;
        if (sl->begun) return false;  // let Began show for a frame first
        sl->touch.position = e.position;
        // The delta is measured from the start of the frame, not from the last event, so several
        // moves in one frame add up to one total.
        sl->touch.deltaPosition = e.position - sl->framePos;
        sl->touch.phase = e.type == InputEventType::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
        // The slot stays in the list so that this frame's touches include it; the next BeginFrame
        // removes it.
        sl->ended = true;
        if (e.type == InputEventType::TouchUp)
            RememberTap(s, *sl);
        else
            ForgetTap(s, key);
        return true;
    default:
        return true;
    }
}

// Holds an event back together with everything that follows for the same finger. Down, up, down in
// one frame shows Began now, Ended in the next frame and Began again in the one after, because
// each step waits until the previous phase has been visible for a frame.
void ApplyOrDefer(InputState& s, const InputEvent& e) {
    if (ApplyTouch(s, e)) return;
    if (!Blocked(s, e.finger)) s.blocked.push_back(e.finger);
    if (s.carry.size() < kMaxEventsPerFrame) {
        s.carry.push_back(e);
    } else if (!s.droppedWarned) {
        Log::Warning("Input: more than 10000 touch events held back for the next frame; dropping the rest");
        s.droppedWarned = true;
    }
}

// Updates the pointer and, with mouse-as-touch on, passes left-button activity on as touch events.
// These skip Push, which would refuse the negative internal key.
void ApplyMouse(InputState& s, const InputEvent& e) {
    s.mousePos = e.position;
    InputEvent t = InputEvent::TouchEvent(InputEventType::TouchMove, kMouseKey, e.position);
    switch (e.type) {
    case InputEventType::MouseDown:
        // A repeated press without a release is no new edge, so neither mouseDown nor a second
        // touch results.
        if (s.mouseHeld[e.button]) break;
        s.mouseHeld[e.button] = true;
        s.mouseDown[e.button] = true;
        if (e.button == 0 && s.mouseAsTouch) {
            t.type = InputEventType::TouchDown;
            ApplyOrDefer(s, t);
        }
        break;
    case InputEventType::MouseMove:
        // If the setting was switched on in the middle of a press, no slot exists and ApplyTouch
        // drops the move.
        if (s.mouseHeld[0] && s.mouseAsTouch) ApplyOrDefer(s, t);
        break;
    case InputEventType::MouseUp:
        if (!s.mouseHeld[e.button]) break;
        s.mouseHeld[e.button] = false;
        s.mouseUp[e.button] = true;
        if (e.button == 0 && s.mouseAsTouch) {
            t.type = InputEventType::TouchUp;
            ApplyOrDefer(s, t);
        }
        break;
    default:
        break;
    }
}

void Apply(InputState& s, const InputEvent& e) {
    if (IsTouch(e.type)) {
        ApplyOrDefer(s, e);
    } else if (IsMouse(e.type)) {
        ApplyMouse(s, e);
    } else {
        std::size_t k = static_cast<std::size_t>(e.key);
        if (e.type == InputEventType::KeyDown) {
            // A backend's auto-repeat sends KeyDown for a held key; only the first one counts as
            // an edge.
            if (!s.keyHeld[k]) s.keyDown[k] = true;
            s.keyHeld[k] = true;
        } else if (s.keyHeld[k]) {
            // A key pressed and released within one frame ends with keyDown and keyUp both set and
            // keyHeld clear, which is why GetKey also looks at keyDown.
            s.keyHeld[k] = false;
            s.keyUp[k] = true;
        }
    }
}

// Why a raw event cannot be taken, or nullptr.
const char* Reject(const InputEvent& e) {
    if (IsTouch(e.type) || IsMouse(e.type)) {
        if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y)) return "position is not a finite number";
    }
    if (IsTouch(e.type) && e.finger < 0) return "finger id is negative";
    // ApplyMouse and Apply use the button and the key as array indexes without a check of their
    // own, so they depend on these two tests.
    if ((e.type == InputEventType::MouseDown || e.type == InputEventType::MouseUp) &&
        (e.button < 0 || e.button >= kMouseButtons))
        return "mouse button is not 0, 1 or 2";
    if ((e.type == InputEventType::KeyDown || e.type == InputEventType::KeyUp) &&
        (e.key <= KeyCode::None || e.key >= KeyCode::Count))
        return "key code is out of range";
    return nullptr;
}

} // namespace

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
    const auto& t = S().touches;
    if (index < 0 || index >= static_cast<int>(t.size())) {
        Log::Warning("Input::GetTouch: index " + std::to_string(index) + " is out of range (touchCount " +
                     std::to_string(t.size()) + ")");
        return Touch{};
    }
    return t[static_cast<std::size_t>(index)];
}

// Returns the live vector, which BeginFrame and Reset rewrite; copy it to keep touches beyond the
// current frame.
const std::vector<Touch>& Input::touches() { return S().touches; }

Vector2 Input::mousePosition() { return S().mousePos; }

// Counting mouseDown as well lets a click that began and ended within one frame still read as held
// in that frame.
bool Input::GetMouseButton(int button) {
    return button >= 0 && button < kMouseButtons && (S().mouseHeld[button] || S().mouseDown[button]);
}
bool Input::GetMouseButtonDown(int button) { return button >= 0 && button < kMouseButtons && S().mouseDown[button]; }
bool Input::GetMouseButtonUp(int button) { return button >= 0 && button < kMouseButtons && S().mouseUp[button]; }

namespace {
bool KeyInRange(KeyCode k) { return k > KeyCode::None && k < KeyCode::Count; }
} // namespace

bool Input::GetKey(KeyCode key) {
    if (!KeyInRange(key)) return false;
    std::size_t k = static_cast<std::size_t>(key);
    return S().keyHeld[k] || S().keyDown[k];
}
bool Input::GetKeyDown(KeyCode key) { return KeyInRange(key) && S().keyDown[static_cast<std::size_t>(key)]; }
bool Input::GetKeyUp(KeyCode key) { return KeyInRange(key) && S().keyUp[static_cast<std::size_t>(key)]; }
// Mouse buttons count as keys here. The three indexes are written out and must follow
// kMouseButtons.
bool Input::anyKeyDown() {
    const InputState& s = S();
    return s.keyDown.any() || s.mouseDown[0] || s.mouseDown[1] || s.mouseDown[2];
}

// Switching this off during a press does not end the touch at once; the next BeginFrame cancels
// it.
void Input::SetMouseAsTouch(bool on) { S().mouseAsTouch = on; }
bool Input::mouseAsTouch() { return S().mouseAsTouch; }

// Touch events already held back in carry are not taken and still reach the next frame.
std::vector<InputEvent> Input::TakeQueued() {
    std::vector<InputEvent> taken;
    taken.swap(S().queue);
    return taken;
}

void Input::Push(const InputEvent& e) {
    InputState& s = S();
    if (const char* why = Reject(e)) {
        Log::Warning(std::string("Input: dropped an event: ") + why);
        return;
    }
    if (s.queue.size() >= kMaxEventsPerFrame) {
        if (!s.droppedWarned) Log::Warning("Input: more than 10000 events in one frame; dropping the rest");
        // One flag covers both overflow warnings and is cleared by BeginFrame, so a flood does not
        // also fill the log.
        s.droppedWarned = true;
        return;
    }
    s.queue.push_back(e);
}

// The pointer is stored without ownership, so a source must be removed before it is destroyed.
// Null and a source already in the list are ignored.
void Input::AddSource(InputSource* source) {
    InputState& s = S();
    if (source && std::find(s.sources.begin(), s.sources.end(), source) == s.sources.end()) s.sources.push_back(source);
}

// While BeginFrame is pumping, the entry is only set to null, since erasing it would shift the
// list under the loop and skip a source. BeginFrame erases the nulls afterwards.
void Input::RemoveSource(InputSource* source) {
    InputState& s = S();
    for (auto& p : s.sources)
        if (p == source) p = nullptr;
    if (!s.pumping) std::erase(s.sources, nullptr);
}

void Input::SetRecorder(InputSink* recorder) { S().recorder = recorder; }

void Input::BeginFrame() { BeginFrame(Time::unscaledTime); }

void Input::BeginFrame(double now) {
    InputState& s = S();
    ++s.frame;
    s.time = now;
    s.droppedWarned = false;
    s.keyDown.reset();
    s.keyUp.reset();
    for (int b = 0; b < kMouseButtons; ++b) s.mouseDown[b] = s.mouseUp[b] = false;

    // Ended slots go first, having been visible for their one frame; the remaining ones become
    // Stationary until an event says otherwise.
    std::erase_if(s.slots, [](const Slot& sl) { return sl.ended; });
    for (Slot& sl : s.slots) {
        sl.begun = false;
        sl.framePos = sl.touch.position;
        sl.touch.deltaPosition = Vector2::zero();
        sl.touch.phase = TouchPhase::Stationary;
    }
    // With the setting off, ApplyMouse no longer produces the release, so a mouse touch still down
    // would stay forever.
    if (!s.mouseAsTouch)
        if (Slot* m = FindSlot(s, kMouseKey)) {
            m->touch.phase = TouchPhase::Canceled;
            m->ended = true;
            ForgetTap(s, kMouseKey);
        }

    s.pumping = true;
    // Looping by index allows a source to add another one during Pump, which may reallocate the
    // vector; the new one is pumped in this same frame.
    for (std::size_t i = 0; i < s.sources.size(); ++i)
        if (s.sources[i]) s.sources[i]->Pump(s.frame, now);
    s.pumping = false;
    std::erase(s.sources, nullptr);

    // Recording the queue before the carried events join it writes each event once, with the frame
    // it arrived in. A replay then repeats the holding back by itself.
    if (s.recorder)
        for (const InputEvent& e : s.queue) s.recorder->Record(s.frame, e);

    // Carried events are older, so they go ahead of the new ones. The swap also empties carry,
    // which Apply may fill again while work is being read.
    s.work.clear();
    s.work.swap(s.carry);
    s.work.insert(s.work.end(), s.queue.begin(), s.queue.end());
    s.queue.clear();
    // Clearing this lets held-back events try again; a finger that has to wait once more is
    // blocked anew.
    s.blocked.clear();
    for (const InputEvent& e : s.work) Apply(s, e);

    s.touches.clear();
    for (const Slot& sl : s.slots) s.touches.push_back(sl.touch);
}

std::int64_t Input::frame() { return S().frame; }
double Input::time() { return S().time; }

// Fields are reset one by one, so a new field in InputState needs its line here too.
void Input::Reset() {
    InputState& s = S();
    s.queue.clear();
    s.carry.clear();
    s.work.clear();
    s.blocked.clear();
    s.slots.clear();
    s.touches.clear();
    s.lastTaps.clear();
    s.sources.clear();
    s.pumping = false;
    s.recorder = nullptr;
    s.droppedWarned = false;
    s.mousePos = Vector2::zero();
    for (int b = 0; b < kMouseButtons; ++b) s.mouseHeld[b] = s.mouseDown[b] = s.mouseUp[b] = false;
    s.keyHeld.reset();
    s.keyDown.reset();
    s.keyUp.reset();
    s.mouseAsTouch = false;
    s.frame = -1;
    s.time = 0;
}

} // namespace engine
