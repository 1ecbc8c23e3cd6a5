/*
 * Drives the achievements popup with a fixed table of achievements and checks the rows it draws.
 * The fixture turns each table entry into an authored achievement, a title term and, where given,
 * a record at the fake service, then builds the popup with one template row. Tests feed session
 * progress through the GameServiceManager, open the popup with ShowAchievements and read the
 * active rows, which carry their achievement's id as object name. The cases cover rounding,
 * paging, language changes, reuse of rows and the signed-out state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/resources/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/Popup_Achievements.h"
#include "game/ui/WidgetRig.h"

namespace {

using Type = GameServiceManager::AchievementType;

// One authored achievement and where its progress comes from.
struct ProgressCase {
    const char* id;
    Type type;
    int amount;
    bool completed;       // reached this session through CompleteAchievement
    double remotePercent; // the service's record from an earlier session; < 0 for none
    const char* progress; // the row's progress text
    bool unlocked;
    float fill;           // the progress bar
};

// Shields 999, checkpoints 1, runs 49 are the stored counts.
const ProgressCase kCases[] = {
    {"ACHIEVEMENT_LEVEL1", Type::CompleteLevel, 1, false, -1, "0%", false, 0.0f},
    {"ACHIEVEMENT_LEVEL2", Type::CompleteLevel, 1, true, -1, "Unlocked", true, 1.0f},
    {"ACHIEVEMENT_PERFECTRUN1", Type::PerfectLevel, 1, false, 100, "Unlocked", true, 1.0f},
    {"ACHIEVEMENT_LEVEL3", Type::CompleteLevel, 1, false, 40, "40%", false, 0.4f},
    {"RUNS", Type::Die, 50, false, -1, "98%", false, 0.98f},
    // 99.9 % rounds to 100, which a target not yet reached never shows.
    {"SHIELDS", Type::UseShield, 1000, false, -1, "99%", false, 0.999f},
    // The service's 60 % beats this session's 25 %.
    {"MANY_SHIELDS", Type::UseShield, 4000, false, 60, "60%", false, 0.6f},
    // 12.5 %: a half goes to the even neighbour.
    {"CHECKPOINTS", Type::UseCheckpoint, 8, false, -1, "12%", false, 0.125f},
    {"NO_TARGET", Type::UseCheckpoint, 0, false, -1, "0%", false, 0.0f},
};

class AchievementsViewTest : public MenusRig {
protected:
    UIManager* ui = nullptr;
    Popup_Achievements* view = nullptr;
    engine::GameObject* list = nullptr;

    void SetUp() override {
        MenusRig::SetUp();
        auto& en = localization.tables["en"];
        en["POPUP_ACHIEVEMENTS_TITLE"] = "Achievements";
        en["POPUP_ACHIEVEMENTS_UNLOCKED"] = "Unlocked";
        en["LEVEL_DESC"] = "Complete <DATA>.";
        en["COUNT_DESC"] = "Do it <DATA> times.";
        // The titles are derived from the ids, so a row holding another achievement's text is
        // noticed. German has only the terms that the language test reads.
        for (const ProgressCase& c : kCases) en[c.id] = std::string("Title of ") + c.id;
        localization.tables["de"] = {{"POPUP_ACHIEVEMENTS_TITLE", "Erfolge"}, {"POPUP_ACHIEVEMENTS_UNLOCKED", "Freigeschaltet"},
                                     {"RUNS", "Unermüdlich"}, {"COUNT_DESC", "<DATA> Mal geschafft."}};
        gm->SwitchedLanguage(); // level names from the "LEVELn" terms

        // The table replaces whatever list the rig came with, so row order and row count can be
        // compared with kCases directly.
        gsm->achievements.clear();
        for (const ProgressCase& c : kCases) {
            GameServiceManager::Achievement a;
            a.id = c.id;
            a.iosId = std::string("svc.") + c.id;
            a.achievementType = c.type;
            a.achievementAmount = c.amount;
            // Both level types share one text whose <DATA> takes a level name. In the counting
            // types it takes the target amount.
            a.description = c.type == Type::CompleteLevel || c.type == Type::PerfectLevel ? "LEVEL_DESC" : "COUNT_DESC";
            gsm->achievements.push_back(a);
            // A negative percentage means no record at all, which differs from a record of 0. The
            // flag at the end is set from 100 percent upward.
            if (c.remotePercent >= 0) service.achievements[a.iosId] = {a.iosId, c.remotePercent, c.remotePercent >= 100};
        }
        // Signing in comes after the records are in place, so they are already there for whatever
        // reads them at sign-in.
        service.SignInNow();

        view = MakeScreen<Popup_Achievements>("Achievements", "POPUP_ACHIEVEMENTS");
        view->gameService = gsm;
        view->titleLabel = MakeText("Title", view->gameObject());
        list = engine::GameObject::Create("List");
        list->transform()->SetParent(view->transform(), false);
        // The template sits inside the list beside the rows made from it, which is why a test
        // checks that it stays inactive.
        view->entryTemplate = MakeRow(list);
        ui = MakeUI();
    }

    // A row as the scene authors it.
    static engine::GameObject* MakeRow(engine::GameObject* parent) {
        auto* row = engine::GameObject::Create("Entry");
        row->transform()->SetParent(parent->transform(), false);
        row->AddComponent<engine::RectTransform>();
        row->AddComponent<engine::Image>();
        engine::GameObject::Create("Icon")->transform()->SetParent(row->transform(), false);
        // The child names Icon, Title, Description, Progress and Bar/Fill give the row the
        // structure whose parts the tests later read through an Entry.
        row->transform()->Find("Icon")->gameObject()->AddComponent<engine::Image>();
        for (const char* name : {"Title", "Description", "Progress"}) MakeText(name, row);
        auto* bar = engine::GameObject::Create("Bar");
        bar->transform()->SetParent(row->transform(), false);
        auto* fill = engine::GameObject::Create("Fill");
        fill->transform()->SetParent(bar->transform(), false);
        fill->AddComponent<engine::Image>()->type = engine::Image::Type::Filled;
        return row;
    }

    // Each round advances the time, starts a new input frame with that time, and only then ticks
    // the UI, so the UI works with the current frame's input.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Step(1.0f / 60.0f);
            engine::Input::BeginFrame(engine::Time::unscaledTime);
            ui->Tick();
            Settle(1);
        }
    }

    // Brings the session to the state the table expects: 999 of 1000 shields is 0.999, 1 of 8
    // checkpoints is 0.125 and 49 of 50 runs is 0.98. The same 999 shields are about 25 % of 4000,
    // below the 60 % on record. Tests that need untouched counts don't call this.
    void Progress() {
        gsm->CompleteAchievement("ACHIEVEMENT_LEVEL2", false);
        gsm->CheckAchievementsOfType(Type::UseShield, 999, false);
        gsm->CheckAchievementsOfType(Type::UseCheckpoint, 1, false);
        gsm->CheckAchievementsOfType(Type::Die, 49, false);
    }

    // Hidden rows are skipped because they stay in the list for reuse and may still carry an old
    // id. The pointer leads into view->entries, so look the row up again after anything that may
    // add entries.
    const Popup_Achievements::Entry* Row(const std::string& id) const {
        for (const auto& e : view->entries)
            if (e.root && e.root->activeSelf() && e.root->name == id) return &e;
        return nullptr;
    }
    // Follows the order of view->entries, so comparing the result checks order as well as content.
    std::vector<std::string> ShownIds() const {
        std::vector<std::string> out;
        for (const auto& e : view->entries)
            if (e.root && e.root->activeSelf()) out.push_back(e.root->name);
        return out;
    }
};

// With larger text the rows grow and the list is shown a page at a time: every achievement on
// exactly one page, in order, the page buttons only when there is more than one page.
TEST_F(AchievementsViewTest, LargerTextGrowsTheRowsAndPagesTheList) {
    auto* listRect = list->AddComponent<engine::RectTransform>();
    listRect->sizeDelta = {500, 500};
    // Nine rows of 40 take 360 of the list's 500, so normal text fits on one page. At the largest
    // size the row becomes 60 and the 18-high description adds a line of 27, giving 87; nine of
    // those need 783 and no longer fit.
    view->entryTemplate->GetComponent<engine::RectTransform>()->sizeDelta = {500, 40};
    engine::GameObject* description = view->entryTemplate->transform()->Find("Description")->gameObject();
    auto* descriptionRect = description->GetComponent<engine::RectTransform>();
    // The description may or may not already have a rect, so one is added only when it is absent.
    if (!descriptionRect) descriptionRect = description->AddComponent<engine::RectTransform>();
    descriptionRect->sizeDelta = {300, 18};
    auto* bar = engine::GameObject::Create("PageBar");
    bar->transform()->SetParent(view->transform(), false);
    view->pageBar = bar;
    view->pageLabel = MakeText("PageLabel", bar);
    std::vector<std::string> all;
    for (const ProgressCase& c : kCases) all.push_back(c.id);
    struct Case {
        const char* name;
        Accessibility::TextSize size;
        int pages;
        float rowHeight;
    };
    const Case cases[] = {
        {"normal text: one page", Accessibility::TextSize::normal, 1, 40},
        {"largest text: rows of 60 plus a second line of 27", Accessibility::TextSize::largest, 3, 87},
    };
    for (const Case& c : cases) {
        gm->SetTextSize(c.size);
        ui->PopIn("POPUP_ACHIEVEMENTS", false);
        Frames(2);
        EXPECT_EQ(view->Pages(), c.pages) << c.name;
        EXPECT_EQ(bar->activeSelf(), c.pages > 1) << c.name;
        std::vector<std::string> seen;
        for (int p = 0; p < c.pages; ++p) {
            EXPECT_EQ(view->pageLabel->text, std::to_string(p + 1) + "/" + std::to_string(c.pages)) << c.name;
            // Ids are gathered over all pages and compared once at the end, so an achievement that
            // is missing, shown twice or out of order fails.
            for (const std::string& id : ShownIds()) seen.push_back(id);
            for (const auto& e : view->entries)
                if (e.root && e.root->activeSelf()) {
                    EXPECT_FLOAT_EQ(e.root->GetComponent<engine::RectTransform>()->sizeDelta.y, c.rowHeight) << c.name;
                }
            // Also clicked on the last page, so the loop ends with one click too many. That click
            // must change nothing: with three pages the label stays 3/3, and the step back below
            // then shows 2/3.
            view->OnClickNextPage();
        }
        EXPECT_EQ(seen, all) << c.name;
        view->OnClickPreviousPage();
        EXPECT_EQ(view->pageLabel->text, c.pages > 1 ? std::to_string(c.pages - 1) + "/" + std::to_string(c.pages) : "1/1")
            << c.name << ": past the last page stays on it, back goes one page back";
        view->PopOut();
        // Lets the popup finish closing before the next text size opens it again.
        Frames(30);
    }
    gm->SetTextSize(Accessibility::TextSize::normal);
}

TEST_F(AchievementsViewTest, EveryAchievementIsListedInOrderWithItsProgressState) {
    Progress();
    gsm->ShowAchievements();
    EXPECT_EQ(ui->GetActivePopupID(), "POPUP_ACHIEVEMENTS");
    EXPECT_EQ(view->titleLabel->text, "Achievements");

    std::vector<std::string> want;
    // The expected order is the order of the table, which is also the order in which SetUp added
    // the achievements.
    for (const ProgressCase& c : kCases) want.push_back(c.id);
    EXPECT_EQ(ShownIds(), want);
    EXPECT_FALSE(view->entryTemplate->activeSelf()) << "the template itself is never a row";

    for (const ProgressCase& c : kCases) {
        SCOPED_TRACE(c.id);
        const Popup_Achievements::Entry* row = Row(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->title->text, std::string("Title of ") + c.id);
        EXPECT_EQ(row->progress->text, c.progress);
        // The bar takes the unrounded fraction while the text is rounded and capped: SHIELDS fills
        // 0.999 of the bar but reads 99%.
        EXPECT_NEAR(row->bar->fillAmount, c.fill, 1e-4);
        // The unlocked state has no field to read here, so it is recognised by the row's
        // background colour, and further down by the icon's full opacity.
        EXPECT_EQ(row->background->color == view->unlockedColor, c.unlocked);
        ASSERT_NE(row->icon->overrideSprite, nullptr) << "icons come from UI/Achievements/";
        EXPECT_EQ(engine::Resources::PathOf(row->icon->overrideSprite.get()), GameServiceManager::IconPath(c.type));
        EXPECT_FLOAT_EQ(row->icon->color.a, c.unlocked ? 1.0f : 0.45f);
    }
    EXPECT_EQ(Row("ACHIEVEMENT_LEVEL2")->description->text, "Complete Second.") << "the level of the id, not the one selected";
    EXPECT_EQ(Row("RUNS")->description->text, "Do it 50 times.");
}

TEST_F(AchievementsViewTest, ProgressTextRoundsHalvesToEvenAndNeverShowsAFullTargetUnreached) {
    struct Case {
        double progress;
        bool unlocked;
        const char* text;
    };
    // The fraction is scaled to percent and a half goes to the even neighbour: 0.005 is 0.5 and
    // gives 0, 0.015 is 1.5 and gives 2, 0.125 is 12.5 and gives 12, 0.135 is 13.5 and gives 14.
    // While locked the result stays within 0 to 99, so 0.996, 1.5 and -3 read 99%, 99% and 0%.
    // Once unlocked the fraction is ignored.
    const Case cases[] = {{0, false, "0%"},     {0.004, false, "0%"},    {0.005, false, "0%"},   {0.015, false, "2%"},
                          {0.125, false, "12%"}, {0.135, false, "14%"}, {0.994, false, "99%"}, {0.996, false, "99%"},
                          {1.5, false, "99%"},  {-3, false, "0%"},      {0.2, true, "Unlocked"}};
    for (const Case& c : cases) {
        GameServiceManager::ViewEntry e;
        e.progress = c.progress;
        e.isUnlocked = c.unlocked;
        EXPECT_EQ(Popup_Achievements::ProgressText(e), c.text) << c.progress;
    }
}

TEST_F(AchievementsViewTest, OpeningAgainAndALanguageChangeReadTheListAgain) {
    gsm->ShowAchievements();
    ASSERT_NE(Row("RUNS"), nullptr);
    // No progress was fed in this test, so the count starts at zero and 10 of 50 runs gives the
    // 20% below.
    EXPECT_EQ(Row("RUNS")->progress->text, "0%");

    // Asked again while shown: the list is read again in place, the popup stays.
    gsm->CheckAchievementsOfType(Type::Die, 10, false);
    gsm->ShowAchievements();
    EXPECT_EQ(Row("RUNS")->progress->text, "20%");
    EXPECT_EQ(ui->GetActivePopupID(), "POPUP_ACHIEVEMENTS");
    // A second request must not line up another copy behind the popup that is already open.
    EXPECT_TRUE(ui->popupQueue().empty());

    localization.current = "de";
    // Changing the current language alone informs nobody; this call is what makes the open view
    // read its texts again.
    gm->SwitchedLanguage();
    EXPECT_EQ(view->titleLabel->text, "Erfolge");
    EXPECT_EQ(Row("RUNS")->title->text, "Unermüdlich");
    EXPECT_EQ(Row("RUNS")->description->text, "50 Mal geschafft.");

    Frames(2);
    view->OnClickClose();
    Frames(2);
    ASSERT_FALSE(ui->IsAnyPopupActive());
    EXPECT_EQ(audio.Played().back(), "sfx_exit");

    // Closed: a language change leaves the rows alone until the view opens again.
    localization.current = "en";
    gm->SwitchedLanguage();
    // Still German although the language is English again, which shows that a closed view does no
    // work until it is opened.
    EXPECT_EQ(Row("RUNS")->title->text, "Unermüdlich");
    // 50 of 50 reaches the target, so the reopened row changes its title and its progress
    // together.
    gsm->CheckAchievementsOfType(Type::Die, 50, false);
    gsm->ShowAchievements();
    EXPECT_EQ(Row("RUNS")->title->text, "Title of RUNS");
    EXPECT_EQ(Row("RUNS")->progress->text, "Unlocked");
    EXPECT_EQ(view->entries.size(), std::size(kCases)) << "rows are reused, not made again";
}

TEST_F(AchievementsViewTest, AShorterListHidesTheRowsLeftOverAndNoServiceLeavesItEmpty) {
    gsm->ShowAchievements();
    ASSERT_EQ(ShownIds().size(), std::size(kCases));
    view->OnClickClose();
    Frames(2);
    // The view already has nine rows at this point, so seven of them have to be hidden.
    gsm->achievements.resize(2);
    gsm->ShowAchievements();
    EXPECT_EQ(ShownIds(), (std::vector<std::string>{"ACHIEVEMENT_LEVEL1", "ACHIEVEMENT_LEVEL2"}));

    view->gameService = nullptr;
    // Both the view's own pointer and the global instance are removed, so the refresh has no
    // service to read and must hide the old rows.
    GameServiceManager::Instance = nullptr;
    view->Refresh();
    EXPECT_TRUE(ShownIds().empty());
}

TEST_F(AchievementsViewTest, SignedOutTheGamesViewOpensAloneSignedInTheServicesViewToo) {
    service.SignOut();
    gsm->ShowAchievements();
    EXPECT_EQ(ui->GetActivePopupID(), "POPUP_ACHIEVEMENTS");
    EXPECT_EQ(service.viewShows, 0);
    EXPECT_FALSE(Logged("achievements")) << "nothing is wrong when the game draws the view";
    service.SignInNow();
    gsm->ShowAchievements();
    // The count is 1 rather than 2 because the earlier, signed-out request did not reach the
    // service's view.
    EXPECT_EQ(service.viewShows, 1);
}

} // namespace
