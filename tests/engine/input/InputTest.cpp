/*
 * Drives the global Input state one simulated frame at a time and checks what can be read from it:
 * touches, keys, mouse buttons, tap counts and warnings. Events come either from a parsed script
 * played by an attached ScriptedInput or from direct Push calls. Both are read after the following
 * Step, since that is what turns waiting events into the state of a frame. A table of scripts with
 * the expected touches per frame covers phases and deltas, and the single tests cover the rest.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "InputTestUtil.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/input/ScriptedInput.h"

using engine::Input;
using engine::InputEventType;
using engine::InputScript;
using engine::KeyCode;
using engine::ScriptedInput;
using inputtest::DescribeTouches;

namespace {

struct ScriptCase {
    const char* name;
    const char* script;
    bool mouseAsTouch;
    std::vector<std::string> frames;  // DescribeTouches() on frames 0, 1, 2, ...
};

// InputFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class InputScriptFrames : public inputtest::InputFixture, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(InputScriptFrames, TouchesSeenOnEachFrame) {
    const ScriptCase& c = GetParam();
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::Parse(c.script, "case.txt", script, error)) << error;
    Input::SetMouseAsTouch(c.mouseAsTouch);
    ScriptedInput player(script);
    player.Attach();
    // One Step per expected string, the first being frame 0 at time 0. An empty string at the end
    // of a row checks that a lifted or cancelled touch is gone one frame later.
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
        Step();
        EXPECT_EQ(DescribeTouches(), c.frames[f]) << "frame " << f;
        EXPECT_EQ(Input::touchCount(), static_cast<int>(Input::touches().size()));
    }
    EXPECT_TRUE(player.finished());
}

// In "drag" both moves of frame 1 merge into one M at 30,15 whose delta 20,5 is taken from 10,10.
// A lift in the same frame as its down waits for the next frame, so that B and E are each seen. At
// 1/60 s per frame, @0.05 falls in frame 3 and @0.1 in frame 6.
INSTANTIATE_TEST_SUITE_P(
    Table, InputScriptFrames,
    ::testing::Values(
        ScriptCase{"tap", "0 down 0 100 200\n2 up 0 100 200\n", false, {"0B100,200", "0S100,200", "0E100,200", ""}},
        ScriptCase{"drag",
                   "0 down 0 10 10\n1 move 0 20 10\n1 move 0 30 15\n3 up 0 30 40\n",
                   false,
                   {"0B10,10", "0M30,15d20,5", "0S30,15", "0E30,40d0,25", ""}},
        ScriptCase{"down and up in one frame shows both phases",
                   "1 down 3 50 50\n1 up 3 60 50\n",
                   false,
                   {"", "3B50,50", "3E60,50d10,0", ""}},
        ScriptCase{"two fingers and a cancel",
                   "0 down 0 1 1\n0 down 1 2 2\n1 cancel 0 1 1\n2 up 1 5 2\n",
                   false,
                   {"0B1,1 1B2,2", "0C1,1 1S2,2", "1E5,2d3,0", ""}},
        ScriptCase{"timed lines", "@0.05 down 0 7 7\n@0.1 up 0 7 7\n", false,
                   {"", "", "", "0B7,7", "0S7,7", "0S7,7", "0E7,7", ""}},
        ScriptCase{"finger down again in the frame it lifted",
                   "0 down 0 1 1\n1 up 0 1 1\n1 down 0 2 2\n",
                   false,
                   {"0B1,1", "0E1,1", "0B2,2", "0S2,2"}},
        ScriptCase{"lines out of order, comments, blank lines and CRLF",
                   "# a tap\r\n2 up 0 1 1   # lift\r\n\r\n0 down 0 1 1\r\n",
                   false,
                   {"0B1,1", "0S1,1", "0E1,1", ""}},
        ScriptCase{"timed and frame lines due together keep file order", "@0 down 0 5 5\n0 move 0 6 6\n", false,
                   {"0B6,6", "0S6,6"}},
        ScriptCase{"move and lift of a finger that never went down", "0 move 5 1 1\n1 up 5 1 1\n", false, {"", "", ""}},
        ScriptCase{"move to the same place stays stationary", "0 down 0 4 4\n1 move 0 4 4\n", false,
                   {"0B4,4", "0S4,4"}},
        ScriptCase{"mouse stands in for finger 0",
                   "0 mouse down 0 10 20\n1 mouse move 15 20\n2 mouse up 0 15 25\n",
                   true,
                   {"0B10,20", "0M15,20d5,0", "0E15,25d0,5", ""}},
        ScriptCase{"mouse without the setting makes no touch",
                   "0 mouse down 0 10 20\n1 mouse move 15 20\n2 mouse up 0 15 25\n",
                   false,
                   {"", "", "", ""}},
        ScriptCase{"right button is no finger", "0 mouse down 1 10 20\n1 mouse up 1 10 20\n", true, {"", ""}}),
    [](const ::testing::TestParamInfo<ScriptCase>& param_info) {
        std::string n;
        // Test names may hold only letters, digits and underscores, so "two fingers and a cancel"
        // becomes two_fingers_and_a_cancel. The cast is needed because isalnum is undefined for
        // negative char values.
        for (const char* p = param_info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

class InputState : public inputtest::InputFixture {};

TEST_F(InputState, KeysAndMouseButtonsLastOneFrame) {
    InputScript script;
    std::string error;
    // The keyup of frame 3 stands before the mouse lines of frame 2, so the frame number, not the
    // place in the file, decides when a line plays. Key names match in either case, as space and
    // Space show.
    ASSERT_TRUE(InputScript::Parse("0 key Escape\n1 keydown space\n3 keyup Space\n2 mouse down 1 5 6\n2 mouse up 1 5 6\n",
                                   "keys.txt", script, error))
        << error;
    ScriptedInput player(script);
    player.Attach();
    struct Frame {
        bool escDown, escUp, escHeld, spaceDown, spaceHeld, spaceUp, rightDown, rightUp;
    };
    // Escape goes down and up within frame 0 and still counts as held there, so code that polls
    // GetKey does not miss it. Space, released in a later frame than its press, is no longer held
    // in the frame of its release.
    const Frame want[] = {
        {true, true, true, false, false, false, false, false},
        {false, false, false, true, true, false, false, false},
        {false, false, false, false, true, false, true, true},
        {false, false, false, false, false, true, false, false},
        {false, false, false, false, false, false, false, false},
    };
    for (std::size_t f = 0; f < std::size(want); ++f) {
        Step();
        SCOPED_TRACE(f);
        EXPECT_EQ(Input::GetKeyDown(KeyCode::Escape), want[f].escDown);
        EXPECT_EQ(Input::GetKeyUp(KeyCode::Escape), want[f].escUp);
        EXPECT_EQ(Input::GetKey(KeyCode::Escape), want[f].escHeld);
        EXPECT_EQ(Input::GetKeyDown(KeyCode::Space), want[f].spaceDown);
        EXPECT_EQ(Input::GetKey(KeyCode::Space), want[f].spaceHeld);
        EXPECT_EQ(Input::GetKeyUp(KeyCode::Space), want[f].spaceUp);
        EXPECT_EQ(Input::GetMouseButtonDown(1), want[f].rightDown);
        EXPECT_EQ(Input::GetMouseButtonUp(1), want[f].rightUp);
        EXPECT_FALSE(Input::GetMouseButton(0));
    }
    EXPECT_EQ(Input::mousePosition(), engine::Vector2(5, 6));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::None));
    EXPECT_FALSE(Input::GetMouseButton(7));
}

TEST_F(InputState, TapCountGrowsForQuickNearbyTaps) {
    struct Case {
        const char* what;
        float secondTapX;
        int gapFrames;
        float dpi;
        int want;
    };
    // the multi-tap radius is a quarter inch: 110 px at 440 dpi, 62.5 px with no density known
    const Case cases[] = {
        {"quick and close", 20, 5, 440, 2},
        {"too far", 200, 5, 440, 1},
        {"too slow", 20, 40, 440, 1},
        {"close but beyond the radius of an unknown density", 80, 5, 0, 1},
    };
    // The last case is 70 px from the first tap, which would pass at 440 dpi but not with the
    // density unknown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input::Reset();
        engine::Screen::dpi = c.dpi;
        Input::PushTouch(InputEventType::TouchDown, 0, {10, 10});
        Step();
        EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
        Input::PushTouch(InputEventType::TouchUp, 0, {10, 10});
        Step();
        // With 5 gap frames the second down comes 6 frames, or 0.1 s, after the lift; with 40 it
        // comes 41 frames, about 0.68 s, after.
        for (int i = 0; i < c.gapFrames; ++i) Step();
        Input::PushTouch(InputEventType::TouchDown, 0, {c.secondTapX, 10});
        Step();
        ASSERT_EQ(Input::touchCount(), 1);
        EXPECT_EQ(Input::GetTouch(0).tapCount, c.want);
    }
}

TEST_F(InputState, TurningMouseAsTouchOffCancelsTheMouseTouch) {
    Input::SetMouseAsTouch(true);
    Input::PushMouse(InputEventType::MouseDown, 0, {3, 4});
    Step();
    EXPECT_EQ(DescribeTouches(), "0B3,4");
    EXPECT_TRUE(Input::GetMouseButton(0));
    // Switching off while the button is held must not leave a finger down for good, so the touch
    // ends as cancelled in the next frame.
    Input::SetMouseAsTouch(false);
    Step();
    EXPECT_EQ(DescribeTouches(), "0C3,4");
    // The button itself is still followed, so its release is seen but makes no touch.
    Input::PushMouse(InputEventType::MouseUp, 0, {3, 4});
    Step();
    EXPECT_EQ(DescribeTouches(), "");
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

TEST_F(InputState, BadEventsAndIndicesAreReportedNotFatal) {
    std::vector<std::string> warnings;
    engine::Log::SetSink([&](engine::LogLevel, std::string_view m) { warnings.emplace_back(m); });
    Input::PushTouch(InputEventType::TouchDown, -2, {1, 1});
    Input::PushTouch(InputEventType::TouchDown, 0, {NAN, 1});
    Input::PushMouse(InputEventType::MouseDown, 9, {1, 1});
    Input::PushKey(InputEventType::KeyDown, static_cast<KeyCode>(9999));
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
    // One warning for each rejected push. The count comes before GetTouch, which adds a fifth.
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_NE(warnings[0].find("finger id is negative"), std::string::npos);
    EXPECT_NE(warnings[1].find("not a finite number"), std::string::npos);
    engine::Touch t = Input::GetTouch(3);
    EXPECT_EQ(t.fingerId, -1);
    EXPECT_EQ(t.phase, engine::TouchPhase::Canceled);
    EXPECT_NE(warnings.back().find("index 3 is out of range"), std::string::npos);
}

TEST_F(InputState, FloodOfEventsIsCappedPerFrame) {
    std::vector<std::string> warnings;
    engine::Log::SetSink([&](engine::LogLevel, std::string_view m) { warnings.emplace_back(m); });
    for (int i = 0; i < 20000; ++i) Input::PushTouch(InputEventType::TouchMove, 0, {1, 1});
    Step();
    // The whole flood costs one warning, not one for each event dropped.
    EXPECT_EQ(warnings.size(), 1u);
    // a finger flickering down and up every event is spread over frames without piling up
    for (int i = 0; i < 6000; ++i) {
        Input::PushTouch(InputEventType::TouchDown, 1, {1, 1});
        Input::PushTouch(InputEventType::TouchUp, 1, {1, 1});
    }
    for (int f = 0; f < 50; ++f) Step();
    EXPECT_LE(Input::touchCount(), 1);
}

} // namespace
