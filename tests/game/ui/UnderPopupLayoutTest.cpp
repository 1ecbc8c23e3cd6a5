// The main menu's bottom row and what the main menu shows under a popup, on the shipped
// start-up scene.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/RectTransform.h"
#include "game/ui/Popup_LevelStats.h"
#include "game/ui/ScreenStates.h"

namespace {

// The base fixture opens the game, runs frames and offers the table of named screen states. A test
// picks a state, lets it be reached and then measures the objects found by path.
class UnderPopupLayoutTest : public ScreenStateTest<> {
protected:
    const ScreenState& State(const std::string& name) {
        for (const ScreenState& s : kScreenStates)
            if (name == s.name) return s;
        // The failure does not end the test, and a reference has to be returned, so the first
        // state stands in for the unknown one.
        ADD_FAILURE() << "no screen state " << name;
        return kScreenStates[0];
    }
    // Centres of the shown ones of `paths`, left to right.
    static std::vector<engine::Rect> Shown(const std::vector<const char*>& paths) {
        std::vector<engine::Rect> out;
        for (const char* p : paths) {
            engine::GameObject* go = engine::UIQuery::Find(p);
            // An object can be active and still be faded out, so both its activity and its
            // evaluated alpha count. A path that finds nothing is skipped without a message, which
            // is why the tests also compare the number of rectangles.
            if (go && go->activeInHierarchy() && engine::CanvasGroup::Evaluate(go).alpha > 0.01f)
                out.push_back(go->GetComponent<engine::RectTransform>()->worldRect());
        }
        return out;
    }
    // The rectangles lie on one line, evenly apart and centred on the screen.
    static void ExpectCentredRow(const std::vector<engine::Rect>& row, const std::string& what) {
        ASSERT_FALSE(row.empty()) << what;
        const float centre = engine::Screen::width * 0.5f;
        // The middle of the row lies halfway between the left edge of the first button and the
        // right edge of the last. On a screen 1000 wide, a row from 300 to 700 gives 500 and
        // passes.
        EXPECT_NEAR((row.front().x + row.back().x + row.back().width) * 0.5f, centre, 0.5f) << what << ": off centre";
        for (std::size_t i = 1; i < row.size(); ++i) {
            EXPECT_NEAR(row[i].y, row[0].y, 0.5f) << what;
            // The first pair sets the distance for the rest. Left edges at 100, 200 and 400 fail
            // at the third button, as they would if a hidden one kept its place. With two buttons
            // this check compares the pair with itself.
            EXPECT_NEAR(row[i].x - row[i - 1].x, row[1].x - row[0].x, 0.5f) << what << ": a gap in the row";
            EXPECT_GT(row[i].x, row[i - 1].x + row[i - 1].width) << what << ": buttons overlap";
        }
    }
};

TEST_F(UnderPopupLayoutTest, TheMainMenusBottomRowClosesUpAroundAHiddenButton) {
    // The statistics button sits under another parent than the rest, so only world rectangles can
    // show that all of them share one row. The list must run from left to right, as the row check
    // relies on that order.
    const std::vector<const char*> row = {"UI/Menu_MainMenu/Content/AchievementsButton", "UI/Menu_MainMenu/Content/LevelInfo/StatsButton",
                                          "UI/Menu_MainMenu/Content/RateButton", "UI/Menu_MainMenu/Content/OptionsButton",
                                          "UI/Menu_MainMenu/Content/InviteButton"};
    struct Case {
        const char* state;
        std::size_t shown;
    } cases[] = {{"main_first", 5}, {"main_comingsoon", 4}, {"main_follow", 4}};
    for (const Case& c : cases) {
        Open("en");
        // A fatal assertion inside Open returns only from Open, so the test has to stop itself
        // before it uses a scene that did not load.
        if (HasFatalFailure()) return;
        State(c.state).reach(*this);
        Frames(2);
        const std::vector<engine::Rect> shown = Shown(row);
        EXPECT_EQ(shown.size(), c.shown) << c.state;
        ExpectCentredRow(shown, c.state);
    }
}

TEST_F(UnderPopupLayoutTest, ThePracticeAndWatchRowBelongsToTheSingleLevelTab) {
    const std::vector<const char*> row = {"UI/Popups/Popup_LevelStats/Window/RunButtons/PracticeButton",
                                          "UI/Popups/Popup_LevelStats/Window/RunButtons/WatchButton"};
    Open("en");
    if (HasFatalFailure()) return;
    State("levelstats_watch").reach(*this);
    Frames(2);
    ExpectCentredRow(Shown(row), "this level");
    EXPECT_EQ(Shown(row).size(), 2u);
    auto* stats = Screen<Popup_LevelStats>("UI/Popups/Popup_LevelStats");
    ASSERT_NE(stats, nullptr);
    stats->OnClickCombined();
    Settle();
    // The centring check fails on an empty row, so here only the absence of both buttons is
    // tested.
    EXPECT_TRUE(Shown(row).empty()) << "all levels";
    stats->OnClickSeparate();
    Settle();
    EXPECT_EQ(Shown(row).size(), 2u) << "back on this level";
}

TEST_F(UnderPopupLayoutTest, APopupHidesTheScreenUnderItAndClosingBringsItBack) {
    struct Case {
        const char* name;
        const char* state; // reached with its popup shown
        const char* under;  // something of the screen under the popup
    } cases[] = {
        {"language over the main menu", "language", "UI/Menu_MainMenu/Content/LevelInfo/LevelName"},
        {"options over the main menu", "options", "UI/Menu_MainMenu/Content/AchievementsButton"},
        {"statistics over the main menu", "levelstats_level", "UI/Menu_MainMenu/Content/LevelInfo/LevelName"},
        {"follow over the end screen", "follow", "UI/Menu_Endscreen/Content/Info"},
        {"perfect run over the end screen", "perfectruninfo", "UI/Menu_Endscreen/Content/Buttons"},
    };
    for (const Case& c : cases) {
        Open("en");
        if (HasFatalFailure()) return;
        State(c.state).reach(*this);
        Settle();
        ASSERT_TRUE(ui->IsAnyPopupActive()) << c.name;
        // The pointer is looked up while the popup is open and used again after it closes, so the
        // screen below has to be hidden by its alpha and not destroyed.
        engine::GameObject* under = engine::UIQuery::Find(c.under);
        ASSERT_NE(under, nullptr) << c.name;
        EXPECT_LE(engine::CanvasGroup::Evaluate(under).alpha, 0.01f) << c.name << ": shows under the popup";
        ui->ClosePopup();
        Settle();
        EXPECT_FALSE(ui->IsAnyPopupActive()) << c.name;
        // The limits 0.01 and 0.99 leave no room for a half-finished fade: the screen must be all
        // but invisible before the close and all but opaque after it.
        EXPECT_GT(engine::CanvasGroup::Evaluate(under).alpha, 0.99f) << c.name << ": after";
    }
}

} // namespace
