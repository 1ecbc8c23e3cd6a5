/*
 * Checks the text format for scripted input: how lines become events, how faults are worded, and
 * how points are moved to a screen of another size and density. The parser tests hand text
 * straight to Parse and look at the resulting script or at the error string, which names the
 * source, the line and the fault. The fuzz test goes one step further and plays what parses
 * through ScriptedInput, frame by frame. The input state is global, so that test resets it before
 * each playback and relies on its fixture to reset it at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "InputTestUtil.h"
#include "engine/core/Random.h"
#include "engine/input/InputScript.h"
#include "engine/input/ScriptedInput.h"

using engine::InputEventType;
using engine::InputScript;

namespace {

TEST(InputScriptParse, ReadsEveryKindOfLine) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("12 down 3 1.5 -2\n@0.25 key esc\n7 mouse move 4 5\n8 mouse up 2 4 5 # done\n",
                                   "all.txt", s, error))
        << error;
    ASSERT_EQ(s.events.size(), 5u);  // a key line is a press and a release
    EXPECT_EQ(s.events[0].frame, 12);
    EXPECT_EQ(s.events[0].event, engine::InputEvent::TouchEvent(InputEventType::TouchDown, 3, {1.5f, -2}));
    EXPECT_TRUE(s.events[1].timed);
    EXPECT_DOUBLE_EQ(s.events[1].seconds, 0.25);
    EXPECT_EQ(s.events[1].event.type, InputEventType::KeyDown);
    EXPECT_EQ(s.events[2].event.type, InputEventType::KeyUp);
    EXPECT_EQ(s.events[2].event.key, engine::KeyCode::Escape);
    EXPECT_EQ(s.events[2].line, 2);
    EXPECT_EQ(s.events[3].event.type, InputEventType::MouseMove);
    EXPECT_EQ(s.events[4].event.button, 2);
    EXPECT_EQ(s.name, "all.txt");
    EXPECT_FALSE(s.mouseAsTouch.has_value());
    // The same script object is parsed into again. One event afterwards shows that Parse replaces
    // the five old ones, and that set lines yield no event of their own.
    ASSERT_TRUE(InputScript::Parse("set mouse-as-touch on\n0 mouse down 0 1 1\nset mouse-as-touch off # later\n", "m.txt", s,
                                   error))
        << error;
    // An empty optional never equals false, so this proves that a value was stored and that the
    // later of the two set lines won.
    EXPECT_EQ(s.mouseAsTouch, false);
    EXPECT_EQ(s.events.size(), 1u);
}

TEST(InputScriptParse, MalformedLinesNameFileLineAndFault) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"0 dwn 0 1 1", "s.txt:1: unknown event 'dwn' (expected down, move, up, cancel, key, keydown, keyup, mouse, tap or wait)"},
        {"\n# c\nx down 0 1 1", "s.txt:3: expected a frame number or @seconds, got 'x'"},
        {"-1 down 0 1 1", "s.txt:1: expected a frame number or @seconds, got '-1'"},
        {"99999999999 down 0 1 1", "s.txt:1: frame number '99999999999' is not a whole number from 0 to 2147483647"},
        {"0 down 0 1", "s.txt:1: 'down' needs <finger> <x> <y>"},
        {"0 cancel a 1 1", "s.txt:1: finger id 'a' is not a whole number"},
        {"0 down 0 nan 1", "s.txt:1: x coordinate 'nan' is not a finite number"},
        {"0 up 0 1 1e99", "s.txt:1: y coordinate '1e99' is not a finite number"},
        {"0 down 0 1 1 7", "s.txt:1: unexpected '7' after the event"},
        {"0 key Banana", "s.txt:1: unknown key 'Banana'"},
        {"0 key", "s.txt:1: 'key' needs a key name"},
        {"0 mouse down 3 1 1", "s.txt:1: mouse button '3' is not 0, 1 or 2"},
        {"0 mouse fly", "s.txt:1: unknown mouse event 'fly'"},
        {"@-1 down 0 1 1", "s.txt:1: time '@-1' is not a number of seconds"},
        {"@ down 0 1 1", "s.txt:1: time '@' is not a number of seconds"},
        {"5", "s.txt:1: missing event after '5'"},
        {"0 d\x01wn", "s.txt:1: unknown event 'd\\x01wn'"},
        {"set volume 3", "s.txt:1: unknown setting 'volume' (expected mouse-as-touch)"},
        {"set mouse-as-touch maybe", "s.txt:1: 'set mouse-as-touch' needs on or off"},
        {"set", "s.txt:1: 'set' needs a setting"},
    };
    for (const auto& c : cases) {
        InputScript s;
        std::string error;
        EXPECT_FALSE(InputScript::Parse(c.text, "s.txt", s, error)) << c.text;
        EXPECT_EQ(error.rfind(c.want, 0), 0u) << "got: " << error;
        EXPECT_TRUE(s.events.empty());
    }
}

TEST(InputScriptParse, EveryBadLineIsListedUpToTen) {
    std::string text = "0 down 0 1 1\n";
    for (int i = 0; i < 12; ++i) text += "1 oops\n";
    InputScript s;
    std::string error;
    ASSERT_FALSE(InputScript::Parse(text, "many.txt", s, error));
    EXPECT_NE(error.find("many.txt:2: "), std::string::npos);
    EXPECT_NE(error.find("many.txt:11: "), std::string::npos);
    EXPECT_EQ(error.find("many.txt:12: "), std::string::npos);
    EXPECT_NE(error.find("many.txt: 2 more bad lines"), std::string::npos);
    EXPECT_TRUE(s.events.empty());
}

TEST(InputScriptParse, LoadNamesTheFileItCannotRead) {
    InputScript s;
    std::string error;
    EXPECT_FALSE(InputScript::Load("/nonexistent/dir/input.txt", s, error));
    EXPECT_EQ(error.rfind("/nonexistent/dir/input.txt: cannot open the input script", 0), 0u) << error;

    // The process id keeps test runs going on at the same time from sharing one file. The stream
    // below is a temporary in its own statement, so the text is flushed and closed before Load
    // opens it.
    auto path = std::filesystem::temp_directory_path() / ("vorlen_input_" + std::to_string(::getpid()) + ".txt");
    { std::ofstream(path) << "0 down 0 1 1\n1 up 0 1 x\n"; }
    EXPECT_FALSE(InputScript::Load(path.string(), s, error));
    EXPECT_EQ(error, path.string() + ":2: y coordinate 'x' is not a finite number");
    std::filesystem::remove(path);
}

class InputScriptFuzz : public inputtest::InputFixture {};

// Random damage to a valid script gives either a clean parse or named errors; whatever parses
// also plays without trouble.
TEST_F(InputScriptFuzz, DamagedScriptsNeverCrash) {
    const std::string base =
        "# session\n0 down 0 540 300\n3 move 0 540 420.5\n4 up 0 540 600\n@0.2 key Escape\n"
        "9 keydown LeftArrow\n11 keyup LeftArrow\n12 mouse down 0 10 10\n13 mouse move 20 30\n14 mouse up 0 20 30\n"
        "15 cancel 2 1 1\n";
    const std::string alphabet = "0123456789 .-@#\n\rdownupmovecancelkeymouseEscape\t\x01\xff";
    // The fixed seed makes each run go through the same damage, so a failure can be repeated.
    engine::RandomGenerator rng(2024);
    int parsed = 0, rejected = 0;
    for (int iter = 0; iter < 1500; ++iter) {
        std::string text = base;
        // Range excludes its upper bound, as its use for string indices here requires. So 0 cuts
        // the text short, 1 overwrites up to 5 bytes, 2 inserts up to 9 characters, and 3 falls to
        // the default, which builds up to 199 characters from the alphabet alone.
        switch (rng.Range(0, 4)) {
        case 0: text.resize(static_cast<std::size_t>(rng.Range(0, static_cast<int>(text.size())))); break;
        case 1:
            for (int k = rng.Range(1, 6); k > 0; --k)
                text[static_cast<std::size_t>(rng.Range(0, static_cast<int>(text.size())))] =
                    static_cast<char>(rng.Range(0, 256));
            break;
        case 2:
            for (int k = rng.Range(1, 10); k > 0; --k)
                text.insert(static_cast<std::size_t>(rng.Range(0, static_cast<int>(text.size()))), 1,
                            alphabet[static_cast<std::size_t>(rng.Range(0, static_cast<int>(alphabet.size())))]);
            break;
        default:
            text.clear();
            for (int k = rng.Range(0, 200); k > 0; --k)
                text += alphabet[static_cast<std::size_t>(rng.Range(0, static_cast<int>(alphabet.size())))];
        }
        InputScript s;
        std::string error;
        if (InputScript::Parse(text, "fuzz.txt", s, error)) {
            ++parsed;
            ASSERT_TRUE(error.empty());
            // Takes the frame counter back so that the script's frame 0 is the next Step, and
            // drops touches left by the previous iteration.
            engine::Input::Reset();
            engine::Input::SetMouseAsTouch(iter % 2 == 0);
            engine::ScriptedInput player(s);
            player.Attach();
            for (int f = 0; f < 20; ++f) {
                Step();
                for (const engine::Touch& t : engine::Input::touches()) ASSERT_GE(t.fingerId, 0);
            }
        } else {
            ++rejected;
            ASSERT_EQ(error.rfind("fuzz.txt:", 0), 0u) << error;
            ASSERT_TRUE(s.events.empty());
        }
    }
    // Guards against a run that exercises only one branch: both outcomes must turn up more than 50
    // times in the 1500 rounds.
    EXPECT_GT(parsed, 50);
    EXPECT_GT(rejected, 50);
}

// Two fingers and the mouse, on a screen half as wide and two thirds as tall at twice the
// density: each goes down at the scaled point and moves twice as far from there, in the
// direction it moved; a tap on a UI path keeps its place for the player to find.
TEST(InputScriptPlace, DownPointsFollowTheScreenAndGesturesTheDensity) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("1 down 0 100 300\n1 down 1 400 600\n2 move 0 110 330\n2 up 1 380 600\n"
                                   "3 up 0 120 330\n4 mouse move 50 60\n5 mouse down 0 200 300\n6 mouse move 210 290\n"
                                   "7 mouse up 0 210 290\n8 mouse move 10 30\n9 tap UI/Some/Button\n9 key space\n",
                                   "place.txt", s, error))
        << error;
    const engine::InputEvent tapBefore = s.events[10].event;
    // The first argument scales a point per axis, the second the distance moved since the down.
    // Finger 0 goes down at (100, 300), which becomes (50, 200); its move to (110, 330) is an
    // offset of (10, 30), doubled to (20, 60), so it lands on (70, 260).
    s.PlaceOnScreen({0.5f, 2.0f / 3.0f}, 2);
    struct Case {
        const char* name;
        std::size_t index;
        engine::Vector2 at;
    } cases[] = {
        {"finger 0 down", 0, {50, 200}},    {"finger 1 down", 1, {200, 400}},  {"finger 0 moves", 2, {70, 260}},
        {"finger 1 up", 3, {160, 400}},     {"finger 0 up", 4, {90, 260}},     {"mouse hovers", 5, {25, 40}},
        {"mouse down", 6, {100, 200}},      {"mouse drags", 7, {120, 180}},    {"mouse up", 8, {120, 180}},
        {"mouse hovers after", 9, {5, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(s.events[c.index].event.position.x, c.at.x, 1e-3f) << c.name;
        EXPECT_NEAR(s.events[c.index].event.position.y, c.at.y, 1e-3f) << c.name;
    }
    EXPECT_EQ(s.events[10].tapPath, "UI/Some/Button");
    EXPECT_EQ(s.events[10].event, tapBefore);
    EXPECT_EQ(s.events[11].event.type, InputEventType::KeyDown);
}

} // namespace
