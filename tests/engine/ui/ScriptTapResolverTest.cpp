/*
 * Tests the tap command of input scripts from text to click. Parsing is checked alone first, then
 * a fixture builds buttons on a canvas and plays scripts against them frame by frame.
 * ScriptTapResolver turns an object path into a point, and the touch sent there goes through the
 * ordinary UI event path, so whatever lies on top receives it. The resolver must be installed
 * before a script with taps is played.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "UITestUtil.h"
#include "engine/input/InputScript.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScriptTapResolver.h"

namespace uitest {
namespace {

TEST(ScriptTapParse, TapLinesCarryTheirPathAndBadOnesNameTheLine) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("# menu\n12 tap UI/Menu/Play  # go\n", "s.txt", s, error)) << error;
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].tapPath, "UI/Menu/Play");
    EXPECT_EQ(s.events[0].frame, 12);
    EXPECT_EQ(s.events[0].line, 2);
    EXPECT_EQ(s.events[0].event.type, InputEventType::TouchDown);

    const std::pair<const char*, const char*> bad[] = {
        {"3 tap", "s.txt:1: 'tap' needs the scene path of a UI element"},
        {"3 tap A/B C", "s.txt:1: unexpected 'C' after the event"},
    };
    for (const auto& [text, want] : bad) {
        EXPECT_FALSE(InputScript::Parse(text, "s.txt", s, error)) << text;
        EXPECT_EQ(error, want);
    }
}

// A canvas with a button; the script taps it, a covered copy of it, and a path that is not there.
class ScriptTapTest : public UIFixture {
protected:
    StandaloneInputModule* module = nullptr;
    int clicks = 0, coveredClicks = 0;

    void SetUp() override {
        UIFixture::SetUp();
        ScriptTapResolver::Install();
        module = MakeEventSystem();
        Canvas* c = MakeCanvas("UI");
        RectTransform* b = MakeRect(c, "Play", {300, 200}, {100, 60});
        b->gameObject()->AddComponent<Image>();
        b->gameObject()->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
        RectTransform* hidden = MakeRect(c, "Covered", {600, 200}, {100, 60});
        hidden->gameObject()->AddComponent<Image>();
        hidden->gameObject()->AddComponent<Button>()->onClick.AddListener([this] { ++coveredClicks; });
        // Spans x 500..700 and y 100..300, which encloses Covered (550..650 by 170..230). It is
        // added last and so lies on top.
        MakeRect(c, "Cover", {600, 200}, {200, 200})->gameObject()->AddComponent<Image>();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp; the installation is static and would otherwise
        // outlast the fixture.
        ScriptTapResolver::Uninstall();
        UIFixture::TearDown();
    }
    void Play(const std::string& text, int frames) {
        InputScript s;
        std::string error;
        // A failed ASSERT leaves only this helper, not the calling test, though the test is still
        // marked as failed.
        ASSERT_TRUE(InputScript::Parse(text, "taps.txt", s, error)) << error;
        ScriptedInput player(s);
        player.Attach();
        for (int i = 0; i < frames; ++i) Frame(module);
        EXPECT_TRUE(player.finished());
    }
};

TEST_F(ScriptTapTest, TapLandsAtTheCentreThroughTheTouchPath) {
    std::optional<Vector2> at;
    std::string why;
    at = ScriptTapResolver::Resolve("UI/Play", why);
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->x, 300, 1e-3f);
    EXPECT_NEAR(at->y, 200, 1e-3f);
    // A tap takes two frames, finger down and then up, so three frames leave one to spare.
    Play("0 tap UI/Play\n", 3);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScriptTapTest, ACoveredElementGetsTheTapAndNothingHappens) {
    Play("0 tap UI/Covered\n", 3);
    EXPECT_EQ(coveredClicks, 0);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScriptTapTest, AMissingPathIsAnErrorNamingTheLine) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(InputScript::Parse("0 tap UI/Play\n\n1 tap UI/Nope\n", "taps.txt", s, error)) << error;
    ScriptedInput player(s);
    player.Attach();
    // Plays script frame 0, whose path exists; the error is due in the next one.
    Frame(module);
    try {
        Frame(module);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "taps.txt:3: cannot tap 'UI/Nope': no object has that path in the loaded scenes");
    }
    std::string why;
    // This object exists but has no RectTransform, so the reason differs from that of a missing
    // path.
    EXPECT_FALSE(ScriptTapResolver::Resolve("EventSystem", why));
    EXPECT_EQ(why, "the object is not a UI element (it has no RectTransform)");
}

} // namespace
} // namespace uitest
