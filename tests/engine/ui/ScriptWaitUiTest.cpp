/*
 * Tests the wait command of input scripts, which holds the script back until a UI element is
 * shown. The fixture puts a button in a panel, and the test hides that panel in two ways, starts a
 * script that waits and then taps, and shows the panel partway through. The frame in which the
 * click arrives proves that the tap neither ran early nor lagged behind.
 */
#include <gtest/gtest.h>

#include <functional>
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

// A button inside a panel that is hidden one way or another until frame 10; the script waits
// for the button and taps it in the frame the wait ends.
class ScriptWaitUi : public UIFixture {
protected:
    StandaloneInputModule* module = nullptr;
    GameObject* panel = nullptr;
    int clicks = 0;
    int clickedAt = -1;

    void SetUp() override {
        UIFixture::SetUp();
        ScriptTapResolver::Install();
        module = MakeEventSystem();
        Canvas* c = MakeCanvas("UI");
        panel = MakeRect(c, "Panel", {400, 300}, {400, 300})->gameObject();
        RectTransform* b = MakeRect(panel->transform(), "Next", {200, 150}, {100, 60});
        b->gameObject()->AddComponent<Image>();
        b->gameObject()->AddComponent<Button>()->onClick.AddListener([this] {
            ++clicks;
            clickedAt = static_cast<int>(Input::frame());
        });
    }
    void TearDown() override {
        ScriptTapResolver::Uninstall();
        UIFixture::TearDown();
    }
};

TEST_F(ScriptWaitUi, TheTapAfterAWaitComesOnceTheElementIsShown) {
    const struct {
        const char* name;
        std::function<void(GameObject*, bool)> show;
    } ways[] = {
        {"inactive", [](GameObject* p, bool on) { p->SetActive(on); }},
        {"faded out", [](GameObject* p, bool on) {
             auto* g = p->GetComponent<CanvasGroup>();
             // The group is added on the first call and reused when the panel is shown again.
             if (!g) g = p->AddComponent<CanvasGroup>();
             g->alpha = on ? 1.0f : 0.0f;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        clicks = 0;
        clickedAt = -1;
        way.show(panel, false);
        // The button itself is unchanged; it counts as hidden because of its parent.
        EXPECT_FALSE(ScriptTapResolver::Shown("UI/Panel/Next"));
        InputScript s;
        std::string error;
        // The 0 before tap counts from the end of the wait, not from the start of the script.
        ASSERT_TRUE(InputScript::Parse("2 wait UI/Panel/Next\n0 tap UI/Panel/Next\n", "w.txt", s, error)) << error;
        ScriptedInput player(s);
        player.Attach();
        // Read after Attach and before the first Frame, so pass i of the loop runs as frame start
        // + i + 1. The panel appears at i = 10, which is start + 11; the release, and with it the
        // click, follows at start + 12.
        const int start = static_cast<int>(Input::frame());
        for (int i = 0; i < 20; ++i) {
            if (i == 10) way.show(panel, true);
            Frame(module);
        }
        EXPECT_TRUE(player.finished());
        EXPECT_EQ(clicks, 1);
        // Shown before the frame start + 11 begins; the finger goes down then and up in the next.
        EXPECT_EQ(clickedAt, start + 12);
    }
    // A missing path simply counts as not shown, whereas tapping one is an error.
    EXPECT_FALSE(ScriptTapResolver::Shown("UI/Nowhere"));
    EXPECT_FALSE(ScriptTapResolver::Shown("EventSystem")) << "not a UI element";
}

} // namespace
} // namespace uitest
