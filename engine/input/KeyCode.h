#pragma once
#include <string_view>

namespace engine {

// Keys the game and the tools can ask about. Escape doubles as the phone's back key. Letters
// and digits name a key by its place on a US keyboard, whatever the layout prints on it. The
// Gamepad keys are a game controller's buttons (A is the bottom face button, B the right one,
// X the left one, Y the top one); its d-pad and left stick both press GamepadUp...GamepadRight.
enum class KeyCode {
    None = 0,
    Backspace, Tab, Return, Escape, Space, Delete,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    UpArrow, DownArrow, RightArrow, LeftArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    GamepadA, GamepadB, GamepadX, GamepadY, GamepadBack, GamepadStart,
    GamepadUp, GamepadDown, GamepadLeft, GamepadRight,
    Count
};

// "Escape", "A", "Alpha1", "LeftArrow"...; "None" for anything out of range.
const char* KeyCodeName(KeyCode key);
// Case-insensitive; also takes "Esc", "Back" and "Enter". KeyCode::None when unknown.
KeyCode KeyCodeFromName(std::string_view name);

} // namespace engine
