/*
 * Opens the statistics popup through the UI manager over three rigged levels and compares its
 * texts, tab state, buttons and pictures with what the level data should give. SetUp fills the
 * text tables, builds the popup with its labels, images and buttons, and makes the manager last. A
 * test writes level fields and selects a level before it calls PopIn, because the labels are read
 * right after that call with no frame in between. Tests that open the popup repeatedly close it,
 * move time on and tick the manager before the next opening.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/run/ShareImage.h"
#include "game/ui/Popup_LevelStats.h"
#include "game/ui/WidgetRig.h"

namespace {

// The statistics popup with every label, both pictures and the share buttons, over the rig's
// three levels (10 diamonds and 3 crowns each); the third is not yet available.
class LevelStatsPopupTest : public MenusRig {
protected:
    Popup_LevelStats* popup = nullptr;
    UIManager* ui = nullptr;
    engine::Animator* tabs = nullptr;

    void SetUp() override {
        MenusRig::SetUp();
        // Index 5 is the first letter after "TIME_", and adding 32 turns an ASCII capital into its
        // small letter: TIME_HOURS gives 'H' + 32, so its text is "h". The expected time strings
        // below rely on these units.
        for (const char* t : {"TIME_HOURS", "TIME_MINUTES", "TIME_SECONDS"})
            localization.tables["en"][t] = std::string(1, static_cast<char>(t[5] + 32));
        localization.tables["en"]["POPUP_LEVELSTATS_TIME"] = "Time <AMOUNT>";
        localization.tables["en"]["POPUP_LEVELSTATS_RETRIES"] = "Retries <AMOUNT>";
        localization.tables["en"]["POPUP_LEVELSTATS_CHECKPOINTS"] = "Checkpoints <AMOUNT>";
        localization.tables["en"]["POPUP_LEVELSTATS_SHIELDS"] = "Shields <AMOUNT>";
        localization.tables["en"]["POPUP_LEVELSTATS_TITLE"] = "Level";
        localization.tables["en"]["POPUP_LEVELSTATS_TITLECOMB"] = "All";
        gm->SwitchedLanguage();
        // If this level were counted, the totals test would see (0.5 + 1 + 1) / 3, about 83 %,
        // instead of 75 %, and 103 retries instead of 3.
        gm->levels[2].notYetAvailable = true;
        gm->levels[2].percentageCompleted = 1; // must not count
        gm->levels[2].totalRetries = 100;
        popup = MakeScreen<Popup_LevelStats>("Stats", "POPUP_LEVELSTATS");
        engine::GameObject* root = popup->gameObject();
        auto child = [root](const std::string& name) {
            auto* go = engine::GameObject::Create(name);
            go->transform()->SetParent(root->transform(), false);
            return go;
        };
        popup->titleLabel = MakeText("Title", root);
        popup->nameAndPercentLabel = MakeText("NameAndPercent", root);
        popup->collectablesLabel = MakeText("Collectables", root);
        popup->statsLabel = MakeText("Stats", root);
        popup->combinedPercentLabel = MakeText("CombinedPercent", root);
        popup->combinedCollectablesLabel = MakeText("CombinedCollectables", root);
        popup->combinedStatsLabel = MakeText("CombinedStats", root);
        popup->combinedPerfectRunAmount = MakeText("PerfectRuns", root);
        popup->backgroundImage = child("Background")->AddComponent<engine::Image>();
        popup->combinedBackgroundImage = child("CombinedBackground")->AddComponent<engine::Image>();
        popup->perfectRunBadge = child("Badge");
        popup->levelPlayedRoot = child("Single");
        popup->shareButton = child("Share")->AddComponent<engine::Button>();
        popup->shareCombinedButton = child("ShareCombined")->AddComponent<engine::Button>();
        popup->practiceButton = child("Practice");
        popup->watchButton = child("Watch");
        tabs = MakeAnimator("Tabs", {"Combined"});
        popup->categoryAnimator = tabs;
        ui = MakeUI();
    }
};

// The second level keeps the rig's untouched values. Its maxima must be its own 10 diamonds and 3
// crowns, where the totals over the two available levels would show 20 and 6.
TEST_F(LevelStatsPopupTest, NeverPlayedLevelShowsZeroesOutOfTheLevelTotals) {
    gm->SelectLevel(&gm->levels[1], false);
    ui->PopIn("POPUP_LEVELSTATS", false);
    EXPECT_EQ(popup->titleLabel->text, "Level");
    EXPECT_EQ(popup->nameAndPercentLabel->text, "<color=black><size=-90>Second<color=white></size>\n0%");
    EXPECT_EQ(popup->collectablesLabel->text, "0/10 <sprite name=diamond>          0/3 <sprite name=crown>");
    EXPECT_EQ(popup->statsLabel->text,
              "<color=yellow>Time </color>0<size=-20>h</size> 0<size=-20>m</size> 0<size=-20>s</size>\n"
              "<color=yellow>Retries </color>0\n<color=yellow>Checkpoints </color>0\n<color=yellow>Shields </color>0\n");
    EXPECT_FALSE(popup->perfectRunBadge->activeSelf());
}

// The times add up to 3725 + 60 = 3785 seconds: 1 h (3600), 3 m (180) and 5 s. Percent is the mean
// of the two available levels, (0.5 + 1) / 2 = 75 %; diamonds are 4 + 6 of 2 * 10, crowns 1 + 0 of
// 2 * 3. The totals labels are checked before any tab switch, so opening has to fill both tabs.
TEST_F(LevelStatsPopupTest, TotalsLeaveOutLevelsNotYetAvailable) {
    auto& a = gm->levels[0];
    a.percentageCompleted = 0.5f;
    a.diamondsCollected = 4;
    a.crownsCollected = 1;
    a.timeSpentInSeconds = 3725;
    a.totalRetries = 3;
    a.checkpointsUsed = 2;
    a.shieldsUsed = 1;
    auto& b = gm->levels[1];
    b.percentageCompleted = 1;
    b.diamondsCollected = 6;
    b.perfectRunCompleted = true;
    b.timeSpentInSeconds = 60;
    gm->SelectLevel(&a, false);
    ui->PopIn("POPUP_LEVELSTATS", false);
    EXPECT_EQ(popup->nameAndPercentLabel->text, "<color=black><size=-90>First<color=white></size>\n50%");
    EXPECT_EQ(popup->combinedPercentLabel->text, "<color=black><size=-90>Vorlen<color=white></size>\n75 %");
    EXPECT_EQ(popup->combinedPerfectRunAmount->text, "1/2");
    EXPECT_EQ(popup->combinedCollectablesLabel->text, "10/20 <sprite name=diamond>          1/6 <sprite name=crown>");
    EXPECT_EQ(popup->combinedStatsLabel->text,
              "<color=yellow>Time </color>1<size=-20>h</size> 3<size=-20>m</size> 5<size=-20>s</size>\n"
              "<color=yellow>Retries </color>3\n<color=yellow>Checkpoints </color>2\n<color=yellow>Shields </color>1\n");
    popup->OnClickCombined();
    EXPECT_TRUE(tabs->GetBool("Combined"));
    EXPECT_EQ(popup->titleLabel->text, "All");
    popup->OnClickSeparate();
    EXPECT_FALSE(tabs->GetBool("Combined"));
    EXPECT_EQ(popup->titleLabel->text, "Level");
}

// Each case goes to the totals tab and back, because the button must return to the state the level
// calls for and not simply be shown again: for the third level it stays hidden throughout.
TEST_F(LevelStatsPopupTest, PracticeShowsForTheChosenLevelOnlyOnItsOwnTab) {
    struct Case {
        const char* name;
        int level;
        bool practice;
    } cases[] = {{"an available level", 0, true}, {"a level not yet available", 2, false}};
    for (const Case& c : cases) {
        gm->SelectLevel(&gm->levels[static_cast<std::size_t>(c.level)], false);
        ui->PopIn("POPUP_LEVELSTATS", false);
        EXPECT_EQ(popup->practiceButton->activeSelf(), c.practice) << c.name;
        EXPECT_FALSE(popup->watchButton->activeSelf()) << c.name << ": no kept run";
        popup->OnClickCombined();
        EXPECT_FALSE(popup->practiceButton->activeSelf()) << c.name << " on the totals tab";
        EXPECT_FALSE(popup->watchButton->activeSelf()) << c.name << " on the totals tab";
        popup->OnClickSeparate();
        EXPECT_EQ(popup->practiceButton->activeSelf(), c.practice) << c.name << " back on its own tab";
        popup->OnClickClose();
        // The popup is gone only after time has passed and the manager has ticked. Without this
        // the next case would open it while it is still closing, so the ASSERT below ends the test
        // if it is still active.
        Step(1);
        engine::Time::unscaledTime += 1;
        ui->Tick();
        ASSERT_FALSE(ui->IsAnyPopupActive()) << c.name;
    }
}

TEST_F(LevelStatsPopupTest, PicturesLoadAtEachOpeningAndGoWhenClosed) {
    gm->SelectLevel(&gm->levels[0], false);
    // The second round uses the same level, which catches a popup that loads its pictures just
    // once or skips loading because the level has not changed.
    for (int round = 0; round < 2; ++round) {
        ui->PopIn("POPUP_LEVELSTATS", false);
        EXPECT_EQ(popup->loadedSprite, "UI/BackgroundIcons/LEVEL1") << round;
        EXPECT_EQ(popup->combinedLoadedSprite, "UI/BackgroundIcons/Combined") << round;
        EXPECT_TRUE(popup->backgroundImage->sprite) << round;
        EXPECT_TRUE(popup->combinedBackgroundImage->sprite) << round;
        popup->OnClickClose();
        Step(1);
        engine::Time::unscaledTime += 1;
        ui->Tick();
        EXPECT_FALSE(ui->IsAnyPopupActive()) << round;
        EXPECT_FALSE(popup->backgroundImage->sprite) << round;
        EXPECT_FALSE(popup->combinedBackgroundImage->sprite) << round;
        EXPECT_EQ(popup->loadedSprite, "") << round;
    }
}

// The bare picture component here has nothing to draw with; its labels show which picture was asked for.
TEST_F(LevelStatsPopupTest, ShareButtonsAskForTheSelectedLevelsPictureAndTheCombinedOne) {
    EXPECT_TRUE(popup->shareButton->interactable);
    EXPECT_TRUE(popup->shareCombinedButton->interactable);
    auto* share = engine::GameObject::Create("Share")->AddComponent<ShareImage>();
    share->nameAndPercentageLabel = MakeText("NameAndPercentage");
    share->perfectRunsLabel = MakeText("PerfectRuns");
    // With the second level chosen, the name proves that the selection was used. This level has no
    // perfect run, so its perfect-runs label is empty, while the combined picture fills that
    // label; this tells the two requests apart.
    gm->SelectLevel(&gm->levels[1], false);
    ui->PopIn("POPUP_LEVELSTATS", false);
    popup->OnClickShare();
    EXPECT_EQ(share->nameAndPercentageLabel->text, "<color=yellow><size=-90>Second<color=white></size>\n0%");
    EXPECT_EQ(share->perfectRunsLabel->text, "");
    popup->OnClickShareCombined();
    EXPECT_NE(share->perfectRunsLabel->text, "");
    // The static pointer outlives this test, so it is cleared to keep a later test from finding
    // this component through it.
    ShareImage::Instance = nullptr;
}

} // namespace
