/*
 * Checks what the end screen shows and does after a run. No run is played: EndRun writes the
 * results into the managers and pushes the menu in, and the tests then read labels, buttons,
 * animator flags, sounds and manager state. Results, offers and shown percentages are driven by
 * tables of cases, with random draws taken from a queue so that each choice is fixed in advance.
 * Time advances in small steps through Frames, as the win sound and the draining counters depend
 * on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "game/run/ShareImage.h"
#include "game/ui/Menu_Endscreen.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/WidgetRig.h"

namespace {

using Offer = Menu_Endscreen::OfferState;

class EndscreenTest : public MenusRig {
protected:
    Menu_Endscreen* screen = nullptr;
    UIManager* ui = nullptr;
    engine::Animator *badge = nullptr, *follow = nullptr, *rate = nullptr, *info = nullptr;
    engine::GameObject *again = nullptr, *nextRoot = nullptr;
    std::deque<float> draws;

    void SetUp() override {
        MenusRig::SetUp();
        screen = MakeScreen<Menu_Endscreen>("Endscreen", "MENU_ENDSCREEN");
        MakeScreen<Menu>("Ingame", "MENU_INGAME");
        MakeScreen<Menu>("MainMenu", "MENU_MAINMENU");
        screen->statusLabel = MakeText("Status", screen->gameObject());
        screen->percentLabel = MakeText("Percent", screen->gameObject());
        screen->diamondsCollectedLabel = MakeText("Diamonds", screen->gameObject());
        screen->crownsCollectedLabel = MakeText("Crowns", screen->gameObject());
        auto* rectObject = engine::GameObject::Create("Info");
        screen->infoRect = rectObject->AddComponent<engine::RectTransform>();
        // The x of 12 is an arbitrary mark: the offer test checks that placing the panel changes y
        // and leaves x alone.
        screen->infoRect->anchoredPosition = {12, 0};
        again = engine::GameObject::Create("Again");
        nextRoot = engine::GameObject::Create("Next");
        screen->playAgainRoot = again;
        screen->playNextLevelRoot = nextRoot;
        badge = MakeAnimator("Badge", {}, {"Collected", "In"});
        follow = MakeAnimator("Follow", {"Active"});
        rate = MakeAnimator("RateOffer", {"Active"});
        info = MakeAnimator("Info", {"Active"});
        screen->perfectRunAnimator = badge;
        screen->followAnimator = follow;
        screen->rateAnimator = rate;
        screen->perfectRunInfoAnimator = info;
        // Hands out the queued draws in order, then 0 for every further one, so a test that queues
        // nothing still behaves the same each time.
        screen->randomValue = [this] {
            if (draws.empty()) return 0.0f;
            const float v = draws.front();
            draws.pop_front();
            return v;
        };
        ui = MakeUI();
    }

    // The level and the run's results must be in place before the menu is pushed in, because the
    // screen fills itself from them at that moment.
    void EndRun(int level, float percent, int diamonds, int crowns) {
        gm->SelectLevel(&gm->levels[static_cast<std::size_t>(level)], false);
        gp->percentageCompleted = percent;
        gp->diamondsCollected = diamonds;
        gp->crownsCollected = crowns;
        ui->PushIn("MENU_ENDSCREEN");
    }
    void Frames(float seconds) {
        // Adding 0.5 before the cast rounds to the nearest step, so a product a hair below a whole
        // number does not lose one: 1.45 seconds makes 145 steps of 0.01.
        for (int i = 0, n = static_cast<int>(seconds * 100.0f + 0.5f); i < n; ++i) {
            Step(0.01f);
            ui->Tick();
        }
    }
    int WinSounds() const {
        const auto played = audio.Played();
        return static_cast<int>(std::count(played.begin(), played.end(), "sfx_levelwin"));
    }
};

struct ResultCase {
    const char* name;
    int level;
    float percent;
    // These set up the managers before the run ends: the pending reward, the perfect-run flag, an
    // earlier perfect run on this level, and whether the third level can be played.
    bool firstTime, perfect, levelAlreadyPerfect, lastLevelAvailable;
    const char* status;
    bool nextShown;
    std::vector<std::string> banners;
    const char* badgeTrigger; // "" for none
    const char* percentText;
    float winSoundAt; // seconds after the screen settled; 0: never
};

const ResultCase kResults[] = {
    {"CompletedFirstLevel", 0, 1.0f, true, false, false, false, "MENU_ENDSCREEN_COMPLETE", true, {"ACHIEVEMENT_LEVEL1"}, "",
     "100<size=-25>%</size>", 1.5f},
    {"PerfectRunOnTheSecond", 1, 1.0f, true, true, false, true, "MENU_ENDSCREEN_COMPLETE", true,
     {"ACHIEVEMENT_LEVEL2", "ACHIEVEMENT_PERFECTRUN2"}, "Collected", "100<size=-25>%</size>", 3.2f},
    // Shown as 100 %, so complete in every respect: Next, the win sound, the level's record.
    {"ShownAsHundredIsComplete", 0, 0.996f, false, false, false, false, "MENU_ENDSCREEN_COMPLETE", true,
     {"ACHIEVEMENT_LEVEL1"}, "", "100<size=-25>%</size>", 1.5f},
    {"JustBelowHalfAPercentShortFails", 0, 0.99499f, false, false, false, false, "MENU_ENDSCREEN_FAILED", false, {}, "",
     "99<size=-25>%</size>", 0},
    {"Failed", 0, 0.4f, false, false, false, false, "MENU_ENDSCREEN_FAILED", false, {}, "", "40<size=-25>%</size>", 0},
    {"FailedOnAnAlreadyPerfectLevel", 0, 0.125f, false, false, true, false, "MENU_ENDSCREEN_FAILED", false, {}, "In",
     "12<size=-25>%</size>", 0},
    {"NextLevelNotYetAvailable", 1, 1.0f, false, false, false, false, "MENU_ENDSCREEN_COMPLETE", false, {"ACHIEVEMENT_LEVEL2"},
     "", "100<size=-25>%</size>", 1.5f},
    {"LastLevel", 2, 1.0f, false, false, false, true, "MENU_ENDSCREEN_COMPLETE", false, {"ACHIEVEMENT_LEVEL3"}, "",
     "100<size=-25>%</size>", 1.5f},
};

class EndscreenResultTest : public EndscreenTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(EndscreenResultTest, StatusButtonsAchievementsBadgeAndWinSound) {
    const ResultCase& c = GetParam();
    // Matters for a run on the second level, where the third is the next one: Next is offered only
    // while that level is available.
    gm->levels[2].notYetAvailable = !c.lastLevelAvailable;
    gm->levels[static_cast<std::size_t>(c.level)].perfectRunCompleted = c.levelAlreadyPerfect;
    gm->rewardReady = c.firstTime;
    gm->perfectRun = c.perfect;
    EndRun(c.level, c.percent, 2, 1);
    ASSERT_EQ(ui->GetActiveMenu().menuID, "MENU_ENDSCREEN");
    EXPECT_EQ(screen->statusLabel->text, c.status);
    EXPECT_EQ(screen->percentLabel->text, c.percentText);
    EXPECT_EQ(nextRoot->activeSelf(), c.nextShown);
    // Exactly one of the two buttons is visible: play again takes the place of Next whenever there
    // is nothing to go on to, even after a completed run.
    EXPECT_EQ(again->activeSelf(), !c.nextShown);
    EXPECT_EQ(banners, c.banners);
    EXPECT_EQ(badge->GetBool("Collected"), std::string(c.badgeTrigger) == "Collected");
    EXPECT_EQ(badge->GetBool("In"), std::string(c.badgeTrigger) == "In");
    EXPECT_EQ(screen->diamondsCollectedLabel->text, "<sprite name=diamond> 2/10");
    EXPECT_EQ(screen->crownsCollectedLabel->text, "<sprite name=crown> 1/3");
    EXPECT_FALSE(gm->GetShouldPlayerBeRewarded()) << "the flags are consumed";
    const bool completed = std::string(c.status) == "MENU_ENDSCREEN_COMPLETE";
    // The last level has no successor to unlock. For the others a completed run unlocks the next
    // level even when it is not yet available and Next stays hidden.
    if (c.level < 2) {
        EXPECT_EQ(gm->levels[static_cast<std::size_t>(c.level) + 1].permanentlyUnlocked, completed);
    }
    if (c.winSoundAt > 0) {
        // Brackets the moment by 0.05 seconds on either side: for 1.5 the sound must be absent at
        // 1.45 and present at 1.55. Three more seconds then show that it plays only once.
        Frames(c.winSoundAt - 0.05f);
        EXPECT_EQ(WinSounds(), 0);
        Frames(0.1f);
        EXPECT_EQ(WinSounds(), 1);
        Frames(3);
        EXPECT_EQ(WinSounds(), 1);
    } else {
        // Five seconds is longer than the latest win sound in the table, so silence up to here
        // means it never comes.
        Frames(5);
        EXPECT_EQ(WinSounds(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Results, EndscreenResultTest, ::testing::ValuesIn(kResults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EndscreenTest, AFailedRunDrainsOneOfEachEveryTenthAfterASecondAndAHalf) {
    EndRun(0, 0.5f, 3, 1);
    // Just before the drain begins at 1.5 seconds. The checks that follow fall at 1.55, 1.65 and
    // 1.75, each after one more step: diamonds go 3, 2, 1, 0, while the single crown is gone after
    // the first step and stays at 0.
    Frames(1.45f);
    EXPECT_EQ(screen->diamondsCollectedLabel->text, "<sprite name=diamond> 3/10");
    Frames(0.1f);
    EXPECT_EQ(screen->diamondsCollected, 2);
    EXPECT_EQ(screen->crownsCollected, 0);
    Frames(0.1f);
    EXPECT_EQ(screen->diamondsCollected, 1);
    Frames(0.1f);
    EXPECT_EQ(screen->diamondsCollectedLabel->text, "<sprite name=diamond> 0/10");
    EXPECT_EQ(screen->crownsCollectedLabel->text, "<sprite name=crown> 0/3");
    Frames(1);
    EXPECT_EQ(screen->diamondsCollected, 0) << "never below zero";
}

struct OfferCase {
    const char* name;
    std::vector<float> draws;
    bool rated, firstLevelDone;
    // The offer left from the previous end screen and the one expected now; when no draw succeeds
    // the previous one is kept.
    Offer before, after;
    float infoY;
    bool followOn, rateOn, infoOn;
};

const OfferCase kOffers[] = {
    {"Follow", {0.8f}, false, true, Offer::none, Offer::follow, 300, true, false, false},
    {"Rate", {0.5f, 0.8f}, false, true, Offer::none, Offer::rate, 300, false, true, false},
    {"RatedSkipsToPerfectRunInfo", {0.5f, 0.8f}, true, true, Offer::none, Offer::perfectRunInfo, 300, false, false, true},
    {"NoneDrawnKeepsThePrevious", {0.1f, 0.1f, 0.1f}, false, true, Offer::rate, Offer::rate, 300, false, true, false},
    {"NoneDrawnNoneBefore", {0.1f, 0.1f, 0.1f}, false, true, Offer::none, Offer::none, 150, false, false, false},
    {"BeforeTheFirstLevelNoPanel", {0.8f}, false, false, Offer::none, Offer::none, 300, false, false, false},
};

class EndscreenOfferTest : public EndscreenTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(EndscreenOfferTest, DrawsOneOfferAndPlacesThePanel) {
    const OfferCase& c = GetParam();
    draws.assign(c.draws.begin(), c.draws.end());
    links.canAsk = !c.rated;
    // The first level's record decides whether offers are made at all, which is why the run itself
    // is played on the second level and cannot change it.
    gm->levels[0].percentageCompleted = c.firstLevelDone ? 1.0f : 0.5f;
    // Set before the run ends, since the screen replaces it while moving in.
    screen->offerState = c.before;
    EndRun(1, 0.3f, 0, 0);
    EXPECT_EQ(screen->offerState, c.after);
    EXPECT_FLOAT_EQ(screen->infoRect->anchoredPosition.y, c.infoY);
    EXPECT_FLOAT_EQ(screen->infoRect->anchoredPosition.x, 12);
    EXPECT_EQ(follow->GetBool("Active"), c.followOn);
    EXPECT_EQ(rate->GetBool("Active"), c.rateOn);
    EXPECT_EQ(info->GetBool("Active"), c.infoOn);
}

INSTANTIATE_TEST_SUITE_P(Offers, EndscreenOfferTest, ::testing::ValuesIn(kOffers),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EndscreenTest, NextLoadsTheFollowingLevelAndOnTheLastReplaysIt) {
    EndRun(1, 1.0f, 0, 0);
    // Forgets earlier loads, so a Level_03 found below can only come from the click.
    loads.clear();
    screen->OnClickNext();
    Settle();
    EXPECT_EQ(gm->GetSelectedLevel(), &gm->levels[2]);
    EXPECT_NE(std::find(loads.begin(), loads.end(), "Level_03"), loads.end());
    EXPECT_EQ(ui->GetActiveMenu().menuID, "MENU_INGAME");
    // The third level is the last one, so there is nothing to advance to and the selection must
    // stay where it is.
    EndRun(2, 1.0f, 0, 0);
    loads.clear();
    screen->OnClickNext();
    Settle();
    EXPECT_EQ(gm->GetSelectedLevel(), &gm->levels[2]);
}

TEST_F(EndscreenTest, HomeRestoresTimeAndGoesToTheMainMenuAskingForARatingAfterTheThirdLevel) {
    // Completing the third level is the condition for the rating question. The run that ends here
    // is on the first level, so the stored record counts and not the latest result.
    gm->levels[2].percentageCompleted = 1;
    EndRun(0, 0.2f, 0, 0);
    // Time is stopped by hand, so the check after the click shows that going home starts it again.
    engine::Time::timeScale = 0;
    screen->OnClickHome();
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
    EXPECT_EQ(ui->GetActiveMenu().menuID, "MENU_MAINMENU");
    EXPECT_EQ(links.conditionalAsks, 1);
}

// A share picture of the level that was played: its brag picture right after the first
// completion, its statistics picture otherwise. (The bare picture component here has nothing to
// draw with; the labels show which picture was asked for.)
TEST_F(EndscreenTest, ShareAsksForTheBragPictureAfterAFirstCompletionAndTheStatisticsOtherwise) {
    auto* button = engine::GameObject::Create("ShareButton")->AddComponent<engine::Button>();
    screen->shareButton = button;
    // The button is assigned first, so the check that follows covers what Initialize does to it.
    screen->Initialize();
    EXPECT_TRUE(button->interactable);
    auto* share = engine::GameObject::Create("Share")->AddComponent<ShareImage>();
    ASSERT_EQ(ShareImage::Instance, share);
    struct Case {
        const char* name;
        bool firstTime;
        bool brag, stats;
    };
    const Case cases[] = {{"first completion", true, true, false}, {"any other end", false, false, true}};
    for (const Case& c : cases) {
        // Fresh labels in each round start empty, so text in one of them comes from this round's
        // click and not from the previous case.
        share->bragNameLabel = MakeText("Brag");
        share->nameAndPercentageLabel = MakeText("NameAndPercentage");
        gm->rewardReady = c.firstTime;
        EndRun(1, 1.0f, 2, 1);
        Frames(0.5f);
        screen->OnClickShare();
        EXPECT_EQ(!share->bragNameLabel->text.empty(), c.brag) << c.name;
        EXPECT_EQ(!share->nameAndPercentageLabel->text.empty(), c.stats) << c.name;
        // The brag case leaves this label empty, so the level name is looked for only in the
        // statistics case.
        if (c.stats) { EXPECT_NE(share->nameAndPercentageLabel->text.find(gm->levels[1].name), std::string::npos); }
    }
    // The static pointer would otherwise outlive this test and be seen by later ones.
    ShareImage::Instance = nullptr;
}

} // namespace

namespace {

TEST_F(EndscreenTest, ADeathPausedLevelDoesNotKeepTheScreenFromMovingIn) {
    // The end screen's entrance runs on game time, so a scale left at 0 would hold it still;
    // ending the run has to set the scale back to 1.
    engine::Time::timeScale = 0; // as a death leaves it
    EndRun(0, 0.3f, 0, 0);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
}

struct ShownPercentCase {
    const char* name;
    float fraction;
    const char* whole;
};

class EndscreenPercentTest : public EndscreenTest, public ::testing::WithParamInterface<ShownPercentCase> {};

// The end screen and then the main menu show the run's recorded fraction as the same whole percent.
TEST_P(EndscreenPercentTest, TheMainMenuShowsTheSamePercentage) {
    const ShownPercentCase& c = GetParam();
    gm->SelectLevel(&gm->levels[0], false);
    // Stores the fraction in the level's record, which the main menu text is made from. EndRun
    // then gives the same fraction to the end screen by its own path, so the two roundings are
    // compared independently.
    gm->GameOver(c.fraction, 0, 0, 10, false);
    EndRun(0, c.fraction, 0, 0);
    EXPECT_EQ(screen->percentLabel->text, std::string(c.whole) + "<size=-25>%</size>");
    EXPECT_EQ(Menu_MainMenu::PercentText(gm->levels[0].percentageCompleted), std::string(c.whole) + "%");
}

// Halves go to the even number: 12.5 gives 12 and 37.5 gives 38. As a float, 0.57 lies slightly
// below its decimal value, so cutting off the fraction would show 56 where rounding shows 57.
INSTANTIATE_TEST_SUITE_P(Fractions, EndscreenPercentTest,
                         ::testing::Values(ShownPercentCase{"justBelowAHalfUp", 0.2953f, "30"},
                                           ShownPercentCase{"aHalfGoesToEvenDown", 0.125f, "12"},
                                           ShownPercentCase{"aHalfGoesToEvenUp", 0.375f, "38"},
                                           ShownPercentCase{"floatJustBelowTheWhole", 0.57f, "57"},
                                           ShownPercentCase{"almostComplete", 0.996f, "100"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
