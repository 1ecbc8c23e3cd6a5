/*
 * Feeds touches and keys into Input and checks which flags Swipes holds after a poll. A drag or
 * key script is parsed into an InputScript and played by ScriptedInput; the other tests push
 * touches by hand. A frame is opened with Input::BeginFrame and then polled with UpdateSwipes, and
 * the flags are read as a short string before the next poll replaces them. Input, screen density
 * and time are global, so the fixture resets them around every test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/input/Screen.h"
#include "engine/input/ScriptedInput.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/run/Swipes.h"

namespace {

// The flags of one UpdateSwipes as letters: U, D, L, R, T (tap); "-" for none.
std::string Flags(const Swipes& s) {
    // The letters are added in a fixed order, so two swipes in one frame read "UL" whichever
    // finger came first. The tables rely on this order.
    std::string out;
    if (s.up) out += 'U';
    if (s.down) out += 'D';
    if (s.left) out += 'L';
    if (s.right) out += 'R';
    if (s.tap) out += 'T';
    return out.empty() ? "-" : out;
}

// One drag: a touch script played at a given density and frame length, with the flags expected
// after each frame.
struct DragCase {
    const char* name;
    float dpi;
    // Frame f runs at f * frameSeconds. At 0.4 the finger of "slow_drag" is 100 pixels away in
    // frame 3, at 1.2 seconds, which is past the one second of maxSwipeTime.
    float frameSeconds;
    const char* script;
    // Its length is also the number of frames played, so script events numbered beyond the last
    // entry are not reached.
    std::vector<std::string> flagsPerFrame;
};

class SwipeDragTest : public ::testing::TestWithParam<DragCase> {
protected:
    // The same statics are reset here and in TearDown, so neither an earlier suite's state nor
    // this one's leaks into a test.
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        engine::Screen::ResetToDefault();
        // The tests create their GameObjects after this, so a scene is active by then.
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        engine::Input::Reset();
        engine::Screen::ResetToDefault();
        engine::Time::Reset();
    }
};

TEST_P(SwipeDragTest, ReportsTheFlagsOfEachFrame) {
    const DragCase& c = GetParam();
    // The density has to be in place before Start, after which scaledSwipeLength holds the
    // threshold derived from it.
    engine::Screen::dpi = c.dpi;
    auto* swipes = engine::GameObject::Create("Input")->AddComponent<Swipes>();
    swipes->Start();
    engine::InputScript script;
    std::string error;
    ASSERT_TRUE(engine::InputScript::Parse(c.script, c.name, script, error)) << error;
    engine::ScriptedInput player(script);
    // Attached before the loop, because the scripts put their first touch-down in frame 0 already.
    player.Attach();
    std::vector<std::string> seen;
    for (std::size_t f = 0; f < c.flagsPerFrame.size(); ++f) {
        // Multiplying instead of adding up keeps rounding errors from growing over the frames.
        const double now = static_cast<double>(f) * c.frameSeconds;
        // The clock Swipes can read and the time given to Input are kept equal, so the age of a
        // drag is the same by either.
        engine::Time::unscaledTime = now;
        engine::Input::BeginFrame(now);
        swipes->UpdateSwipes();
        seen.push_back(Flags(*swipes));
    }
    // Comparing the whole run at once makes a failure print every frame, which shows whether a
    // flag came early, late or twice.
    EXPECT_EQ(seen, c.flagsPerFrame) << c.name;
}

// 250 dpi gives a 25-pixel threshold, 320 dpi 32 pixels, no density falls back to 250.
const DragCase kDrags[] = {
    {"down_30_minus40", 250, 0.1f, "0 down 0 100 100\n1 move 0 130 60\n2 up 0 130 60\n", {"-", "D", "-"}},
    {"tie_goes_up", 250, 0.1f, "0 down 0 100 100\n1 move 0 140 140\n2 up 0 140 140\n", {"-", "U", "-"}},
    {"left_minus41_40", 250, 0.1f, "0 down 0 100 100\n1 move 0 59 140\n2 up 0 59 140\n", {"-", "L", "-"}},
    {"right", 250, 0.1f, "0 down 0 100 100\n1 move 0 160 110\n2 up 0 160 110\n", {"-", "R", "-"}},
    {"too_short_is_a_tap", 250, 0.1f, "0 down 0 100 100\n1 move 0 115 115\n2 up 0 115 115\n", {"-", "-", "T"}},
    {"320dpi_31px_is_a_tap", 320, 0.1f, "0 down 0 100 100\n1 move 0 131 100\n2 up 0 131 100\n", {"-", "-", "T"}},
    {"320dpi_32px_swipes", 320, 0.1f, "0 down 0 100 100\n1 move 0 132 100\n2 up 0 132 100\n", {"-", "R", "-"}},
    {"no_density_25px_swipes", 0, 0.1f, "0 down 0 100 100\n1 move 0 100 75\n2 up 0 100 75\n", {"-", "D", "-"}},
    {"no_density_24px_is_a_tap", 0, 0.1f, "0 down 0 100 100\n1 move 0 100 76\n2 up 0 100 76\n", {"-", "-", "T"}},
    {"fast_drag_reports_in_the_frame_it_reaches", 250, 0.1f,
     "0 down 0 100 100\n1 move 0 110 100\n2 move 0 130 100\n3 move 0 200 100\n4 up 0 200 100\n",
     {"-", "-", "R", "-", "-"}},
    // Reaching the threshold after a second gives no direction: a tap per frame beyond it.
    {"slow_drag", 250, 0.4f, "0 down 0 100 100\n1 move 0 110 100\n3 move 0 200 100\n4 move 0 210 100\n5 up 0 210 100\n",
     {"-", "-", "-", "T", "T", "T"}},
    {"swipe_then_sideways_reports_only_up", 250, 0.1f,
     "0 down 0 100 100\n1 move 0 100 140\n2 move 0 300 140\n3 up 0 300 140\n", {"-", "U", "-", "-"}},
    {"two_fingers_in_one_frame", 250, 0.1f,
     "0 down 0 100 100\n0 down 1 600 100\n1 move 0 100 150\n1 move 1 550 100\n2 up 0 100 150\n2 up 1 550 100\n",
     {"-", "UL", "-"}},
    // The second finger's short lift is not a tap: a swipe of the first was set in the same call.
    {"short_lift_beside_a_swipe", 250, 0.1f,
     "0 down 0 100 100\n0 down 1 600 100\n1 move 0 100 150\n1 up 1 601 100\n", {"-", "U"}},
    {"same_finger_swipes_again_after_lifting", 250, 0.1f,
     "0 down 0 100 100\n1 move 0 100 150\n2 up 0 100 150\n3 down 0 100 100\n4 move 0 100 50\n", {"-", "U", "-", "-", "D"}},
    {"cancel_is_no_tap", 250, 0.1f, "0 down 0 100 100\n1 move 0 105 100\n2 cancel 0 105 100\n", {"-", "-", "-"}},
};

// The case name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and wants the names unique, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Drags, SwipeDragTest, ::testing::ValuesIn(kDrags),
                         [](const auto& p) { return std::string(p.param.name); });

// The threshold is a tenth of the density, so 440 gives 44. A negative density is treated like an
// absent one: both 0 and -5 give 25.
TEST_F(SwipeDragTest, ThresholdFollowsTheScreenDensity) {
    const struct {
        float dpi;
        float pixels;
    } cases[] = {{320, 32}, {0, 25}, {-5, 25}, {440, 44}};
    for (const auto& c : cases) {
        engine::Screen::dpi = c.dpi;
        auto* s = engine::GameObject::Create("Input")->AddComponent<Swipes>();
        // Read before Start, so this is the default of the component itself.
        EXPECT_FLOAT_EQ(s->maxSwipeTime, 1);
        s->Start();
        EXPECT_FLOAT_EQ(s->scaledSwipeLength, c.pixels) << c.dpi;
    }
}

// A flag lasts for one poll. Finger 3 is used, so the result does not hang on the finger being
// number 0.
TEST_F(SwipeDragTest, SecondPollInTheSameFrameReportsNothing) {
    auto* s = engine::GameObject::Create("Input")->AddComponent<Swipes>();
    s->Start();
    engine::Input::PushTouch(engine::InputEventType::TouchDown, 3, {100, 100});
    engine::Input::BeginFrame(0);
    s->UpdateSwipes();
    engine::Input::PushTouch(engine::InputEventType::TouchMove, 3, {100, 200});
    engine::Input::BeginFrame(0.1);
    engine::Time::unscaledTime = 0.1;
    s->UpdateSwipes();
    EXPECT_TRUE(s->up);
    // No BeginFrame comes in between and the finger still rests 100 pixels from its start. The
    // poll must clear the flag and must not count the same drag again.
    s->UpdateSwipes();
    EXPECT_EQ(Flags(*s), "-");
}

// Each run key and controller button gives, in the frame it goes down, the flag of the swipe it
// stands for; held, it gives nothing more; unbound keys give nothing.
TEST_F(SwipeDragTest, EachRunKeyGivesTheFlagOfItsSwipeOnce) {
    // Events start in frame 1, so the first entry shows an idle frame and the last one that the
    // flag is gone again. In the "keydown D" row the key stays down through frame 2 and still
    // gives a single R.
    const struct {
        const char* script;
        std::vector<std::string> flagsPerFrame;
    } cases[] = {
        {"1 key LeftArrow", {"-", "L", "-"}},   {"1 key A", {"-", "L", "-"}},
        {"1 key GamepadLeft", {"-", "L", "-"}}, {"1 key RightArrow", {"-", "R", "-"}},
        {"1 key D", {"-", "R", "-"}},           {"1 key GamepadRight", {"-", "R", "-"}},
        {"1 key UpArrow", {"-", "U", "-"}},     {"1 key W", {"-", "U", "-"}},
        {"1 key Space", {"-", "U", "-"}},       {"1 key GamepadUp", {"-", "U", "-"}},
        {"1 key GamepadA", {"-", "U", "-"}},    {"1 key DownArrow", {"-", "D", "-"}},
        {"1 key S", {"-", "D", "-"}},           {"1 key GamepadDown", {"-", "D", "-"}},
        {"1 key GamepadX", {"-", "D", "-"}},    {"1 keydown D\n3 keyup D", {"-", "R", "-", "-"}},
        {"1 key Q\n1 key Return\n1 key Escape", {"-", "-", "-"}},
        {"1 key A\n1 key W", {"-", "UL", "-"}},
    };
    for (const auto& c : cases) {
        // All rows run inside one test, without SetUp between them, so the input left by the
        // previous row is dropped here.
        engine::Input::Reset();
        auto* swipes = engine::GameObject::Create("Input")->AddComponent<Swipes>();
        swipes->Start();
        engine::InputScript script;
        std::string error;
        ASSERT_TRUE(engine::InputScript::Parse(c.script, c.script, script, error)) << error;
        engine::ScriptedInput player(script);
        player.Attach();
        std::vector<std::string> seen;
        for (std::size_t f = 0; f < c.flagsPerFrame.size(); ++f) {
            engine::Input::BeginFrame(static_cast<double>(f) * 0.1);
            swipes->UpdateSwipes();
            seen.push_back(Flags(*swipes));
            // Input still stands at the same frame, so the first poll must have used up the key
            // press. Without that, a caller polling twice would act twice on one key.
            swipes->UpdateSwipes();
            EXPECT_EQ(Flags(*swipes), "-") << c.script << ": a second poll in frame " << f;
        }
        EXPECT_EQ(seen, c.flagsPerFrame) << c.script;
    }
}

// The threshold at 250 dpi is 25 pixels. After the reset the finger counts from y 120, so 140 is
// 20 pixels away and gives nothing, while 146 is 26 away and gives U.
TEST_F(SwipeDragTest, ResetMeasuresAHeldFingerFromItsNextPosition) {
    engine::Screen::dpi = 250;
    auto* s = engine::GameObject::Create("Input")->AddComponent<Swipes>();
    s->Start();
    engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, {100, 100});
    engine::Input::BeginFrame(0);
    s->UpdateSwipes();
    engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, {100, 120});
    engine::Input::BeginFrame(0.1);
    // The move to y 120 is already in Input at this point, so the next poll finds the finger there
    // and takes that as its new start.
    s->ResetSwipes();
    EXPECT_TRUE(s->touches.empty());
    s->UpdateSwipes(); // recorded afresh at y 120
    EXPECT_EQ(Flags(*s), "-");
    engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, {100, 140});
    engine::Input::BeginFrame(0.2);
    s->UpdateSwipes();
    EXPECT_EQ(Flags(*s), "-") << "40 pixels from the touch-down but only 20 from the reset";
    engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, {100, 146});
    engine::Input::BeginFrame(0.3);
    s->UpdateSwipes();
    EXPECT_EQ(Flags(*s), "U");
}

} // namespace
