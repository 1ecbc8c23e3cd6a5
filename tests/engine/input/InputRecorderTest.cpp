/*
 * Checks that recorded input can be played back and gives the same state on every frame. Events
 * pushed into Input are written by an InputRecorder as text, parsed into an InputScript and fed
 * back by a ScriptedInput, and the states captured after each step are compared. Further tests
 * cover the file on disk and the exact text form of single events.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "InputTestUtil.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputScript.h"
#include "engine/input/ScriptedInput.h"

using engine::Input;
using engine::InputEventType;
using engine::KeyCode;

namespace {

// What game code could read from Input in one frame, reduced to the touches, the left mouse button
// and two keys that the feed uses.
struct FrameState {
    std::vector<engine::Touch> touches;
    engine::Vector2 mouse;
    bool mouseHeld, mouseDown, mouseUp, escDown, spaceHeld, spaceUp;
};

bool operator==(const FrameState& a, const FrameState& b) {
    return a.touches == b.touches && a.mouse == b.mouse && a.mouseHeld == b.mouseHeld && a.mouseDown == b.mouseDown &&
           a.mouseUp == b.mouseUp && a.escDown == b.escDown && a.spaceHeld == b.spaceHeld && a.spaceUp == b.spaceUp;
}

// Call it after Step, since down and up hold only for the current frame. The order of the values
// must match the fields of FrameState.
FrameState Capture() {
    return {Input::touches(),
            Input::mousePosition(),
            Input::GetMouseButton(0),
            Input::GetMouseButtonDown(0),
            Input::GetMouseButtonUp(0),
            Input::GetKeyDown(KeyCode::Escape),
            Input::GetKey(KeyCode::Space),
            Input::GetKeyUp(KeyCode::Space)};
}

// What a window backend might deliver over 40 frames, awkward cases included: several fingers,
// down and up within one frame, a finger reused at once, odd coordinates, the mouse as a finger.
void FeedLikeABackend(int frame) {
    // Frames without a case deliver nothing, so the recording also has to keep the gaps between
    // events.
    switch (frame) {
    case 0:
        Input::PushTouch(InputEventType::TouchDown, 0, {100.25f, 1900.125f});
        Input::PushKey(InputEventType::KeyDown, KeyCode::Space);
        break;
    case 1:
        Input::PushTouch(InputEventType::TouchMove, 0, {123.456f, 1800.1f});
        // Finger 5 lands and lifts within this frame, so it must show up here or it is lost.
        Input::PushTouch(InputEventType::TouchDown, 5, {0.1f, 0.2f});
        Input::PushTouch(InputEventType::TouchUp, 5, {0.3f, 0.4f});
        break;
    case 2:
        // Finger 0 lifts and lands again in one frame, so two touches with the same id meet here.
        Input::PushTouch(InputEventType::TouchUp, 0, {130, 1700});
        Input::PushTouch(InputEventType::TouchDown, 0, {131, 1701});
        Input::PushKey(InputEventType::KeyDown, KeyCode::Escape);
        Input::PushKey(InputEventType::KeyUp, KeyCode::Escape);
        break;
    case 4: Input::PushTouch(InputEventType::TouchCancel, 0, {131, 1701}); break;
    case 6:
        Input::PushMouse(InputEventType::MouseMove, 0, {-3.5f, 7});
        Input::PushMouse(InputEventType::MouseDown, 0, {1e-3f, 7});
        break;
    case 7:
    case 8:
    // Gives x = 233.1, 266.4 and 299.7, fractions that a float cannot hold exactly, so the text
    // must carry enough digits.
    case 9: Input::PushMouse(InputEventType::MouseMove, 0, {static_cast<float>(frame) * 33.3f, 7}); break;
    case 10:
        // Up, down and up again in one frame: the order has to survive, not just the final state.
        Input::PushMouse(InputEventType::MouseUp, 0, {400, 8});
        Input::PushMouse(InputEventType::MouseDown, 0, {401, 8});
        Input::PushMouse(InputEventType::MouseUp, 0, {402, 8});
        Input::PushKey(InputEventType::KeyUp, KeyCode::Space);
        break;
    case 12:
        Input::PushTouch(InputEventType::TouchDown, 2, {540, 960});
        Input::PushTouch(InputEventType::TouchDown, 3, {541, 961});
        break;
    // Finger 2 leaves and returns on the next frame while finger 3 stays down, so the two must not
    // be mixed up.
    case 13: Input::PushTouch(InputEventType::TouchUp, 2, {540, 960}); break;
    case 14: Input::PushTouch(InputEventType::TouchDown, 2, {545, 960}); break;
    case 20:
        Input::PushTouch(InputEventType::TouchUp, 2, {600, 960});
        Input::PushTouch(InputEventType::TouchUp, 3, {541, 961});
        break;
    default: break;
    }
}

class InputRecording : public inputtest::InputFixture {};

TEST_F(InputRecording, ReplayGivesTheSameInputOnEveryFrame) {
    constexpr int kFrames = 40;
    // Switched on before the recorder attaches; the recording has to carry this setting, which the
    // parsed script confirms below.
    Input::SetMouseAsTouch(true);
    engine::InputRecorder recorder;
    recorder.Attach();
    std::vector<FrameState> live;
    for (int f = 0; f < kFrames; ++f) {
        FeedLikeABackend(f);
        Step();
        // Captured right after the step, so entry f holds what frame f showed; the replay loop
        // compares by the same index.
        live.push_back(Capture());
    }
    recorder.Detach();
    // The feed pushes 25 events. Without this check an empty recording could fail in a less
    // obvious way further down.
    ASSERT_GT(recorder.eventCount(), 20u);

    engine::InputScript script;
    std::string error;
    ASSERT_TRUE(engine::InputScript::Parse(recorder.text(), "recording.txt", script, error)) << error;
    EXPECT_EQ(script.mouseAsTouch, true);

    Input::Reset();  // mouse-as-touch off again: the recording has to bring it back
    engine::ScriptedInput player(script);
    player.Attach();
    // A second recorder listens to the replay, so the two texts can be compared as well as the
    // states.
    engine::InputRecorder again;
    again.Attach();
    for (int f = 0; f < kFrames; ++f) {
        Step();
        ASSERT_TRUE(Capture() == live[static_cast<std::size_t>(f)]) << "frame " << f;
    }
    // The last event is in frame 20, so 40 frames are more than enough to play everything.
    EXPECT_TRUE(player.finished());
    // the replay records exactly what was replayed
    EXPECT_EQ(again.text(), recorder.text());
}

TEST_F(InputRecording, WritesAFileThatLoadsBack) {
    // The process id keeps test runs at the same time from writing to one file.
    auto path = std::filesystem::temp_directory_path() / ("vorlen_rec_" + std::to_string(::getpid()) + ".txt");
    engine::InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.Open(path.string(), error)) << error;
    rec.Attach();
    Input::PushTouch(InputEventType::TouchDown, 1, {10.5f, 20});
    // The press belongs to frame 0. The next step is an empty frame 1, so the release is recorded
    // in frame 2.
    Step();
    Step();
    Input::PushTouch(InputEventType::TouchUp, 1, {11, 20});
    Step();
    // The file is closed before it is loaded, so that all of it has been written, and Close
    // reports a failed write.
    ASSERT_TRUE(rec.Close(error)) << error;

    engine::InputScript s;
    ASSERT_TRUE(engine::InputScript::Load(path.string(), s, error)) << error;
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].frame, 0);
    EXPECT_EQ(s.events[0].event, engine::InputEvent::TouchEvent(InputEventType::TouchDown, 1, {10.5f, 20}));
    EXPECT_EQ(s.events[1].frame, 2);
    std::filesystem::remove(path);

    engine::InputRecorder bad;
    EXPECT_FALSE(bad.Open("/nonexistent/dir/rec.txt", error));
    // rfind from position 0 tests for a prefix only, which leaves room for a reason after the
    // message.
    EXPECT_EQ(error.rfind("/nonexistent/dir/rec.txt: cannot write the input recording", 0), 0u) << error;
}

TEST(InputScriptFormat, EveryEventRoundTripsExactly) {
    // The values are picked to strain the number format: a fraction with no exact float, a
    // negative zero, very large and very small magnitudes, and the largest int as a finger id.
    const engine::InputEvent events[] = {
        engine::InputEvent::TouchEvent(InputEventType::TouchDown, 0, {0.1f, 1919.999f}),
        engine::InputEvent::TouchEvent(InputEventType::TouchMove, 12, {-0.0f, 3.4e10f}),
        engine::InputEvent::TouchEvent(InputEventType::TouchUp, 2147483647, {1, 2}),
        engine::InputEvent::TouchEvent(InputEventType::TouchCancel, 3, {1e-30f, 5}),
        engine::InputEvent::KeyEvent(InputEventType::KeyDown, KeyCode::F12),
        engine::InputEvent::KeyEvent(InputEventType::KeyUp, KeyCode::Alpha7),
        engine::InputEvent::MouseEvent(InputEventType::MouseDown, 2, {7.25f, 8}),
        engine::InputEvent::MouseEvent(InputEventType::MouseMove, 0, {7.3f, 8.1f}),
        engine::InputEvent::MouseEvent(InputEventType::MouseUp, 1, {7, 8}),
    };
    for (const auto& e : events) {
        // Each event goes through a script of a single line, so the frame number 99 has to come
        // back with it.
        std::string line = engine::InputScript::FormatEvent(99, e);
        engine::InputScript s;
        std::string error;
        ASSERT_TRUE(engine::InputScript::Parse(line, "line", s, error)) << line << ": " << error;
        ASSERT_EQ(s.events.size(), 1u) << line;
        EXPECT_EQ(s.events[0].frame, 99);
        EXPECT_TRUE(s.events[0].event == e) << line;
    }
    // Coordinates use the shortest digits that read back to the same float: 0.1, not 0.100000001.
    EXPECT_EQ(engine::InputScript::FormatEvent(3, events[0]), "3 down 0 0.1 1919.999");
    // A move names no button, unlike a press or a release, so only the position follows.
    EXPECT_EQ(engine::InputScript::FormatEvent(4, events[7]), "4 mouse move 7.3 8.1");
}

} // namespace
