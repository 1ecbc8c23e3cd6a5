#pragma once
#include "engine/input/KeyCode.h"

namespace engine {

// One game controller as keys: each button is a Gamepad key, and the d-pad and the left stick
// press the same four direction keys (a direction is held while either holds it). Key events go
// to Input::PushKey only when a key's state changes, so a resting stick sends nothing.
class GamepadKeys {
public:
    // The stick counts as pushed beyond this deflection and as released below kStickRelease, so
    // a stick resting near the edge does not chatter.
    static constexpr float kStickPress = 0.5f;
    static constexpr float kStickRelease = 0.3f;

    // A button (a Gamepad key, d-pad directions included) went down or up.
    void SetButton(KeyCode button, bool down);
    // The left stick, each axis from -1 to 1, x to the right and y upwards.
    void SetStick(float x, float y);
    // Lets go of everything held (the controller was unplugged).
    void ReleaseAll();

    bool Held(KeyCode key) const;

private:
    static constexpr int kKeys = static_cast<int>(KeyCode::GamepadRight) - static_cast<int>(KeyCode::GamepadA) + 1;
    static int Slot(KeyCode key);
    void Update(int slot);
    bool m_button[kKeys] = {};
    bool m_stick[kKeys] = {};
    bool m_sent[kKeys] = {};
};

} // namespace engine
