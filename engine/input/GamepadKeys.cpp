/*
 * Keeps what the buttons say and what the stick says in separate arrays, so that letting go of one
 * cannot release a direction the other still holds. SetButton, SetStick and ReleaseAll change
 * those arrays and then call Update for the slot, which compares the two combined with the last
 * state sent and pushes an event on a difference.
 */
#include "engine/input/GamepadKeys.h"

#include <cmath>

#include "engine/input/Input.h"

namespace engine {

int GamepadKeys::Slot(KeyCode key) {
    const int i = static_cast<int>(key) - static_cast<int>(KeyCode::GamepadA);
    return i >= 0 && i < kKeys ? i : -1;
}

void GamepadKeys::Update(int slot) {
    const bool held = m_button[slot] || m_stick[slot];
    if (held == m_sent[slot]) return;
    m_sent[slot] = held;
    Input::PushKey(held ? InputEventType::KeyDown : InputEventType::KeyUp,
                   static_cast<KeyCode>(static_cast<int>(KeyCode::GamepadA) + slot));
}

void GamepadKeys::SetButton(KeyCode button, bool down) {
    const int slot = Slot(button);
    if (slot < 0) return;
    m_button[slot] = down;
    Update(slot);
}

void GamepadKeys::SetStick(float x, float y) {
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(y)) y = 0;
    struct Direction {
        KeyCode key;
        float along;
    };
    const Direction directions[] = {
        {KeyCode::GamepadRight, x}, {KeyCode::GamepadLeft, -x}, {KeyCode::GamepadUp, y}, {KeyCode::GamepadDown, -y}};
    for (const Direction& d : directions) {
        const int slot = Slot(d.key);
        bool& on = m_stick[slot];
        // Deflections of 0.4, 0.6, 0.4 and 0.2 in turn give off, on, on, off.
        on = on ? d.along > kStickRelease : d.along > kStickPress;
        Update(slot);
    }
}

void GamepadKeys::ReleaseAll() {
    for (int i = 0; i < kKeys; ++i) {
        // Both sources are cleared before Update, or the remaining one would keep the key held.
        m_button[i] = m_stick[i] = false;
        Update(i);
    }
}

bool GamepadKeys::Held(KeyCode key) const {
    const int slot = Slot(key);
    return slot >= 0 && m_sent[slot];
}

} // namespace engine
