/*
 * Drives a GamepadKeys through a series of button and stick changes and checks which key edges
 * Input reports in each frame. GamepadKeys turns pad state into key events, and these become
 * visible once BeginFrame has run. Pad and Input keep their state between steps, so the order of
 * the table matters.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/GamepadKeys.h"
#include "engine/input/Input.h"

namespace {

using engine::KeyCode;

// The keys that went down (+) and up (-) in one frame, in key order.
std::string Changes() {
    std::string out;
    // Relies on the gamepad keys being consecutive in KeyCode, from GamepadA to GamepadRight.
    for (int k = static_cast<int>(KeyCode::GamepadA); k <= static_cast<int>(KeyCode::GamepadRight); ++k) {
        const auto key = static_cast<KeyCode>(k);
        // Both edges can be set in one frame when a key is pressed and released between two
        // frames; the press is listed first.
        if (engine::Input::GetKeyDown(key)) out += std::string(out.empty() ? "+" : " +") + engine::KeyCodeName(key);
        if (engine::Input::GetKeyUp(key)) out += std::string(out.empty() ? "-" : " -") + engine::KeyCodeName(key);
    }
    return out.empty() ? "none" : out;
}

struct PadStep {
    const char* what;
    void (*act)(engine::GamepadKeys&);
    const char* changes;
};

TEST(GamepadKeysTest, ButtonsAndStickSendAKeyOnlyWhenItChanges) {
    // The stick presses somewhere between 0.45 and 0.6 but still holds at 0.4, so a stick resting
    // near the line does not flicker. Stick and d-pad share GamepadLeft, which goes up only when
    // both have let go.
    const PadStep steps[] = {
        {"A down", [](engine::GamepadKeys& p) { p.SetButton(KeyCode::GamepadA, true); }, "+GamepadA"},
        {"A down again", [](engine::GamepadKeys& p) { p.SetButton(KeyCode::GamepadA, true); }, "none"},
        {"A up", [](engine::GamepadKeys& p) { p.SetButton(KeyCode::GamepadA, false); }, "-GamepadA"},
        {"stick a little left", [](engine::GamepadKeys& p) { p.SetStick(-0.45f, 0); }, "none"},
        {"stick left", [](engine::GamepadKeys& p) { p.SetStick(-0.6f, 0.1f); }, "+GamepadLeft"},
        {"stick eases inside the press line", [](engine::GamepadKeys& p) { p.SetStick(-0.4f, 0); }, "none"},
        {"d-pad left as well", [](engine::GamepadKeys& p) { p.SetButton(KeyCode::GamepadLeft, true); }, "none"},
        {"stick back to rest, d-pad holds", [](engine::GamepadKeys& p) { p.SetStick(0, 0); }, "none"},
        {"d-pad lets go", [](engine::GamepadKeys& p) { p.SetButton(KeyCode::GamepadLeft, false); }, "-GamepadLeft"},
        {"stick up and right", [](engine::GamepadKeys& p) { p.SetStick(0.7f, 0.8f); }, "+GamepadUp +GamepadRight"},
        {"stick down", [](engine::GamepadKeys& p) { p.SetStick(0, -1); }, "-GamepadUp +GamepadDown -GamepadRight"},
        {"not a number rests", [](engine::GamepadKeys& p) { p.SetStick(std::nanf(""), std::nanf("")); }, "-GamepadDown"},
        {"a keyboard key is no button", [](engine::GamepadKeys& p) { p.SetButton(KeyCode::Space, true); }, "none"},
        {"B and stick held, then unplugged",
         [](engine::GamepadKeys& p) {
             p.SetButton(KeyCode::GamepadB, true);
             p.SetStick(1, 0);
             // Releasing everything must send the key-up events too, or B and right would stay
             // held in Input after the pad is gone.
             p.ReleaseAll();
         },
         "+GamepadB -GamepadB +GamepadRight -GamepadRight"},
    };
    engine::Input::Reset();
    engine::GamepadKeys pad;
    double now = 0;
    for (const PadStep& s : steps) {
        s.act(pad);
        // The step acts before the frame begins, so its events belong to this frame.
        engine::Input::BeginFrame(now += 0.1);
        EXPECT_EQ(Changes(), s.changes) << s.what;
    }
    EXPECT_FALSE(pad.Held(KeyCode::GamepadB));
    engine::Input::Reset();
}

} // namespace
