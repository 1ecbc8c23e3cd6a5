/*
 * Binds each action to a fixed list of keys and answers whether one of them went down this frame.
 * Keys looks the action's number up in a table of spans, and Pressed tests that list until a key
 * matches. The lists overlap, so one key press can answer several actions, and the caller decides
 * which of them it asks about.
 */
#include "game/frame/GameKeys.h"

#include "engine/input/Input.h"

namespace GameKeys {

namespace {

using engine::KeyCode;

constexpr KeyCode kLaneLeft[] = {KeyCode::LeftArrow, KeyCode::A, KeyCode::GamepadLeft};
constexpr KeyCode kLaneRight[] = {KeyCode::RightArrow, KeyCode::D, KeyCode::GamepadRight};
constexpr KeyCode kJump[] = {KeyCode::UpArrow, KeyCode::W, KeyCode::Space, KeyCode::GamepadUp, KeyCode::GamepadA};
constexpr KeyCode kGlide[] = {KeyCode::DownArrow, KeyCode::S, KeyCode::GamepadDown, KeyCode::GamepadX};
constexpr KeyCode kBack[] = {KeyCode::Escape, KeyCode::GamepadB};
// Escape and GamepadB are in kBack too, so a single press makes both back and pause true.
constexpr KeyCode kPause[] = {KeyCode::Escape, KeyCode::GamepadB, KeyCode::GamepadStart};
constexpr KeyCode kPress[] = {KeyCode::Return, KeyCode::Space, KeyCode::GamepadA};
constexpr KeyCode kFocusNext[] = {KeyCode::DownArrow, KeyCode::RightArrow, KeyCode::Tab, KeyCode::GamepadDown,
                                  KeyCode::GamepadRight};
constexpr KeyCode kFocusPrevious[] = {KeyCode::UpArrow, KeyCode::LeftArrow, KeyCode::GamepadUp, KeyCode::GamepadLeft};
constexpr KeyCode kPageNext[] = {KeyCode::RightArrow, KeyCode::GamepadRight};
constexpr KeyCode kPagePrevious[] = {KeyCode::LeftArrow, KeyCode::GamepadLeft};

// In the order of Action.
constexpr std::span<const KeyCode> kTable[] = {kLaneLeft, kLaneRight, kJump, kGlide, kBack, kPause, kPress,
                                               kFocusNext, kFocusPrevious, kPageNext, kPagePrevious};

} // namespace

std::span<const engine::KeyCode> Keys(Action action) {
    const auto i = static_cast<std::size_t>(action);
    // A number past the table yields an empty span, for which Pressed returns false.
    return i < std::size(kTable) ? kTable[i] : std::span<const KeyCode>{};
}

bool Pressed(Action action) {
    for (KeyCode k : Keys(action))
        if (engine::Input::GetKeyDown(k)) return true;
    return false;
}

} // namespace GameKeys
