/*
 * Drives the in-game menu and the checkpoint popup through simulated frames and checks how a run
 * starts, pauses, resumes, restarts and ends. The fixture wires both screens by hand to labels,
 * animators and a swipe reader; Frame then moves the clocks, feeds input and ticks the UI manager,
 * and Swipe, Seconds and StartRun are built on it. Tests act through input, button handlers or
 * application events, then compare the menu's flags, the animators' bools, the time scale and the
 * gameplay state. Time scale, focus and background pause are engine-wide, so the order of setup
 * and the reset in TearDown matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/input/InputEvent.h"
#include "game/frame/DebugManager.h"
#include "game/run/Swipes.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/Popup_Checkpoint.h"
#include "game/ui/WidgetRig.h"

namespace {

using S = GameplayState;

// The in-game menu (no animated elements: it moves within the call) with its animators and
// labels, the checkpoint popup with one 0.2 s element, and a swipe reader fed by fingers.
class InGameScreensTest : public MenusRig {
public:
    Menu_Ingame* menu = nullptr;
    Popup_Checkpoint* checkpoint = nullptr;
    UIManager* ui = nullptr;
    // The tests read the bools of these animators to tell what is on screen: "Active" on pause
    // stands for the pause panel, "Active" on shield for the shield button.
    engine::Animator *menuAnim = nullptr, *pause = nullptr, *shield = nullptr;
    Swipes* swipes = nullptr;
    // Sum of the frame times, kept as a double and handed to the input system as the time of each
    // frame.
    double now = 0;
    // How often the checkpoint popup's two outcomes were raised; counting, rather than a flag,
    // lets a test notice a second raise.
    int moves = 0, overs = 0;

    void SetUp() override {
        MenusRig::SetUp();
        // At 250 dots per inch the 200 pixel swipe of these tests is 0.8 inch long. The value is
        // set before the swipe reader starts.
        engine::Screen::dpi = 250;
        localization.tables["en"]["POPUP_CHECKPOINTS_DESC"] = "Go on from <PERCENTAGE>?";
        localization.tables["en"]["BUTTON_USENOW"] = "Use";
        localization.tables["en"]["TIME_SECONDS"] = "s";
        // The run belongs to levels[0], the entry whose retry count the checkpoint test reads at
        // the end.
        gm->SelectLevel(&gm->levels[0], false);
        menu = MakeScreen<Menu_Ingame>("Ingame", "MENU_INGAME");
        menuAnim = MakeAnimator("MenuAnimator", {"Playing"});
        pause = MakeAnimator("Pause", {"Active"});
        shield = MakeAnimator("Shield", {"Active"});
        menu->menuAnimator = menuAnim;
        menu->pauseAnimator = pause;
        menu->shieldButtonAnimator = shield;
        menu->percentageLabel = MakeText("Percent", menu->gameObject());
        menu->pauseTimerLabel = MakeText("Timer", menu->gameObject());
        menu->shieldLabel = MakeText("ShieldLabel", menu->gameObject());
        swipes = engine::GameObject::Create("Swipes")->AddComponent<Swipes>();
        // Started by hand, before the menu is given the reader. Frame does not update the reader
        // directly; it only ticks the UI manager.
        swipes->Start();
        menu->swipes = swipes;
        checkpoint = MakeScreen<Popup_Checkpoint>("Checkpoint", "POPUP_CHECKPOINT");
        auto* window = engine::GameObject::Create("Window");
        window->transform()->SetParent(checkpoint->transform(), false);
        auto* a = window->AddComponent<PopupAnimation>();
        // Tests that wait 0.25 s or more after opening or closing the popup rely on this being
        // shorter.
        a->popInDuration = a->popOutDuration = 0.2f;
        checkpoint->descLabel = MakeText("Desc", checkpoint->gameObject());
        checkpoint->useCheckpointLabel = MakeText("UseLabel", checkpoint->gameObject());
        gp->MoveToCheckpoint.Subscribe([this] { ++moves; });
        gp->GameOver.Subscribe([this] { ++overs; });
        // Made after both screens are wired, because from here on they are reached by their ids
        // alone.
        ui = MakeUI();
        engine::Application::SetFocused(true);
        ui->PushIn("MENU_INGAME");
    }

    void TearDown() override {
        // FocusTest leaves the application unfocused, and a failed assertion can leave it paused;
        // both flags are put back so that the next test does not inherit them.
        engine::Application::SetFocused(true);
        engine::Application::SetPaused(false);
        MenusRig::TearDown();
    }

    // One frame of `dt` real seconds; the level's clock runs at the time scale.
    void Frame(float dt = 0.1f, const std::function<void()>& input = {}) {
        engine::Time::unscaledDeltaTime = dt;
        // With the time scale at 0 this is 0, so the menu animator stands still during a pause
        // while real time goes on.
        engine::Time::deltaTime = dt * engine::Time::timeScale;
        engine::Time::unscaledTime += dt;
        now += dt;
        // Events are queued before BeginFrame, so the Tick at the end of this same frame already
        // reacts to them. Tests that press a key and check the result after one Frame depend on
        // this order.
        if (input) input();
        engine::Input::BeginFrame(now);
        menuAnim->Update(engine::Time::deltaTime);
        ui->Tick();
    }
    void Seconds(float s) {
        // Rounds to the nearest whole number of 0.1 s frames, as a plain cast could drop one: 1.2
        // / 0.1 + 0.5 is about 12.5, which gives 12 frames.
        for (int i = 0, n = static_cast<int>(s / 0.1f + 0.5f); i < n; ++i) Frame();
    }
    // A finger moving 200 pixels up (or down) over three frames.
    void Swipe(float dy) {
        // Down, move and up each get a frame of their own, so a swipe takes 0.3 s of game input; a
        // positive dy is upwards.
        Frame(0.1f, [] { engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, {500, 500}); });
        Frame(0.1f, [dy] { engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, {500, 500 + dy}); });
        Frame(0.1f, [dy] { engine::Input::PushTouch(engine::InputEventType::TouchUp, 0, {500, 500 + dy}); });
    }
    void StartRun() {
        // Outlasts the one second intro, during which a swipe is ignored.
        Seconds(1.2f);
        Swipe(200);
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller
        // would carry on without a running level.
        ASSERT_EQ(gp->GetGameplayState(), S::playing);
    }
};

// One attempt to start a run and whether it should succeed. When key is set, dy is not used.
struct SwipeCase {
    const char* name;
    // Seconds before the input. With 0.3 s the three frames of the swipe end at 0.6 s, still
    // inside the one second intro; 1.2 s is past it.
    float waitBefore;
    float dy;
    bool popup;
    bool starts;
    engine::KeyCode key = engine::KeyCode::None; // a key press instead of the finger
};

class SwipeStartTest : public InGameScreensTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeStartTest, OnlyASwipeUpAfterTheIntroWithNoPopupStartsTheRun) {
    const SwipeCase& c = GetParam();
    // Opened before the wait, so that in the 1.2 s cases the 0.2 s pop-in is over and the popup is
    // fully shown when the input comes.
    if (c.popup) ui->PopIn("POPUP_CHECKPOINT", false);
    Seconds(c.waitBefore);
    if (c.key == engine::KeyCode::None) {
        Swipe(c.dy);
    } else {
        // Press and release fall in the same frame, so a quick tap has to be enough to start the
        // run.
        Frame(0.1f, [&c] {
            engine::Input::PushKey(engine::InputEventType::KeyDown, c.key);
            engine::Input::PushKey(engine::InputEventType::KeyUp, c.key);
        });
    }
    // The game, the menu and its animator each hold their own idea of a running level; the three
    // must change together or not at all.
    EXPECT_EQ(gp->GetGameplayState(), c.starts ? S::playing : S::waiting) << c.name;
    EXPECT_EQ(menu->isPlaying, c.starts) << c.name;
    EXPECT_EQ(menuAnim->GetBool("Playing"), c.starts) << c.name;
}

// The menu animator's intro state lasts one second.
INSTANTIATE_TEST_SUITE_P(Swipes, SwipeStartTest,
                         ::testing::Values(SwipeCase{"upAfterIntro", 1.2f, 200, false, true},
                                           SwipeCase{"upDuringIntro", 0.3f, 200, false, false},
                                           SwipeCase{"downAfterIntro", 1.2f, -200, false, false},
                                           SwipeCase{"upWithPopupShown", 1.2f, 200, true, false},
                                           SwipeCase{"upArrowAfterIntro", 1.2f, 0, false, true, engine::KeyCode::UpArrow},
                                           SwipeCase{"wAfterIntro", 1.2f, 0, false, true, engine::KeyCode::W},
                                           SwipeCase{"spaceAfterIntro", 1.2f, 0, false, true, engine::KeyCode::Space},
                                           SwipeCase{"padUpAfterIntro", 1.2f, 0, false, true, engine::KeyCode::GamepadUp},
                                           SwipeCase{"padAAfterIntro", 1.2f, 0, false, true, engine::KeyCode::GamepadA},
                                           SwipeCase{"spaceDuringIntro", 0.3f, 0, false, false, engine::KeyCode::Space},
                                           SwipeCase{"sAfterIntro", 1.2f, 0, false, false, engine::KeyCode::S},
                                           SwipeCase{"spaceWithPopupShown", 1.2f, 0, true, false, engine::KeyCode::Space}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(InGameScreensTest, PercentageLabelChangesWithTheWholePercentage) {
    EXPECT_EQ(menu->percentageLabel->text, "0123456789%");
    StartRun();
    // As whole percentages these are 10.1, 10.4 and 29.53, which round to 10, 10 and 30.
    const float in[] = {0.101f, 0.104f, 0.2953f};
    const char* out[] = {"10%", "10%", "30%"};
    for (int i = 0; i < 3; ++i) {
        gp->PercentageIncreased(in[i]);
        // Overwriting the label shows whether the menu writes it again. The second value is still
        // 10 %, so "stale" must survive that frame; the third becomes 30 and replaces it.
        menu->percentageLabel->text = "stale";
        Frame();
        EXPECT_EQ(menu->percentageLabel->text, i == 1 ? "stale" : out[i]) << in[i];
    }
}

TEST_F(InGameScreensTest, ResumeCountsDownInTenthsOnRealTimeWhileTheLevelStaysPaused) {
    StartRun();
    menu->OnClickPause();
    EXPECT_TRUE(pause->GetBool("Active"));
    EXPECT_EQ(engine::Time::timeScale, 0.0f);
    menu->OnClickPlay();
    EXPECT_FALSE(pause->GetBool("Active"));
    EXPECT_TRUE(menu->pauseTimerLabel->enabled());
    // Quarter seconds are exact; a half of a tenth goes to the even tenth.
    const char* shown[] = {"1.8", "1.5", "1.2", "1", "0.8", "0.5", "0.2"};
    for (const char* s : shown) {
        // The scaled frame time is 0 here, so only real time can move the countdown. It starts at
        // 2 s: the first frame leaves 1.75, which is 17.5 tenths and shows as 1.8, and the third
        // leaves 1.25, shown as 1.2.
        Frame(0.25f);
        EXPECT_EQ(menu->pauseTimerLabel->text, std::string(s) + "<size=-20>s</size>");
        EXPECT_EQ(engine::Time::timeScale, 0.0f) << s;
        // The panel has gone but paused holds until the countdown ends, so the two must not be
        // treated as the same state.
        EXPECT_TRUE(menu->paused);
    }
    // The eighth quarter second uses up the 2 s; only now do the label, the paused flag and the
    // time scale change.
    Frame(0.25f);
    EXPECT_EQ(menu->pauseTimerLabel->text, "");
    EXPECT_FALSE(menu->pauseTimerLabel->enabled());
    EXPECT_FALSE(menu->paused);
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
}

// The desktop's back key in a run: pause, resume with the countdown, pause again during it.
TEST_F(InGameScreensTest, BackKeyPausesAndResumesWithTheCountdown) {
    const engine::KeyCode keys[] = {engine::KeyCode::Escape, engine::KeyCode::GamepadStart, engine::KeyCode::GamepadB};
    for (engine::KeyCode key : keys) {
        SCOPED_TRACE(engine::KeyCodeName(key));
        auto press = [&] {
            Frame(0.1f, [key] {
                engine::Input::PushKey(engine::InputEventType::KeyDown, key);
                engine::Input::PushKey(engine::InputEventType::KeyUp, key);
            });
        };
        // The three keys share one rig, so each round first goes back to waiting; StartRun could
        // not start a run that the previous key left playing.
        menu->OnClickRestart();
        StartRun();
        press();
        EXPECT_TRUE(menu->paused);
        EXPECT_TRUE(pause->GetBool("Active"));
        EXPECT_EQ(engine::Time::timeScale, 0.0f);
        press();
        EXPECT_FALSE(pause->GetBool("Active")) << "resumes";
        EXPECT_TRUE(menu->paused) << "after the countdown";
        // Well inside the 2 s countdown, so the next press meets a resume that has not finished.
        Frame(0.5f);
        EXPECT_NE(menu->pauseTimerLabel->text, "");
        press();
        EXPECT_TRUE(pause->GetBool("Active")) << "paused again during the countdown";
        EXPECT_EQ(menu->pauseTimerLabel->text, "");
        EXPECT_FALSE(menu->pauseTimerLabel->enabled());
        // Longer than a whole countdown: if the second pause had left the old one running, the
        // level would have resumed by now.
        Seconds(3);
        EXPECT_TRUE(menu->paused) << "the panel waits";
        press();
        // 21 frames, one more than the 2 s need, so small errors in summing tenths cannot leave
        // the countdown unfinished.
        Seconds(2.1f);
        EXPECT_FALSE(menu->paused);
        EXPECT_EQ(engine::Time::timeScale, 1.0f);
        EXPECT_EQ(gp->GetGameplayState(), S::playing);
    }
}

TEST_F(InGameScreensTest, BackKeyLeavesAShownPopupAndAnEndedRunAlone) {
    auto escape = [this] {
        Frame(0.1f, [] {
            engine::Input::PushKey(engine::InputEventType::KeyDown, engine::KeyCode::Escape);
            engine::Input::PushKey(engine::InputEventType::KeyUp, engine::KeyCode::Escape);
        });
    };
    StartRun();
    ui->PopIn("POPUP_CHECKPOINT", false);
    Seconds(0.5f);
    escape();
    EXPECT_FALSE(menu->paused) << "the popup takes the key";
    // Gives the popup time to close, so the next Escape is judged by the died state and not by a
    // popup in front.
    Seconds(1);
    gp->SetState(S::died);
    escape();
    EXPECT_FALSE(menu->paused) << "no pause after the death";
}

TEST_F(InGameScreensTest, RestartWaitsForANewSwipeAndShieldIsOfferedAgain) {
    // The fixture leaves the shield effect unset, so it has to be given to the menu before the
    // shield is clicked.
    auto* effect = engine::GameObject::Create("Shield")->AddComponent<ShieldEffect>();
    menu->shieldEffect = effect;
    StartRun();
    menu->OnClickShield();
    EXPECT_FALSE(shield->GetBool("Active"));
    EXPECT_TRUE(gp->IsShieldActive());
    EXPECT_TRUE(effect->shieldActive);
    menu->OnClickPause();
    // Restarting from the pause panel skips the countdown: paused is cleared and the time scale is
    // back at 1 within the call.
    menu->OnClickRestart();
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
    EXPECT_FALSE(menu->isPlaying);
    EXPECT_FALSE(menu->paused);
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_TRUE(shield->GetBool("Active"));
    EXPECT_FALSE(effect->shieldActive);
    // No wait for the intro here, unlike StartRun: after a restart a swipe must work straight
    // away.
    Swipe(200);
    EXPECT_EQ(gp->GetGameplayState(), S::playing);
}

// A situation to set up once the run is going; a null before leaves the run as it is. The pauses
// field means a new pause caused by losing focus, and the background test below does not read it.
struct FocusCase {
    const char* name;
    std::function<void(InGameScreensTest&)> before;
    bool pauses;
};

class FocusTest : public InGameScreensTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusTest, LosingFocusPausesOnlyARunningUnpausedLevel) {
    const FocusCase& c = GetParam();
    StartRun();
    if (c.before) c.before(*this);
    // Needed to tell a new pause from an old one. In "alreadyPaused" the menu is paused both
    // before and after, so the first check yields false, matching pauses, while the panel must
    // still be active.
    const bool wasPaused = menu->paused;
    engine::Application::SetFocused(false);
    EXPECT_EQ(menu->paused && !wasPaused, c.pauses) << c.name;
    EXPECT_EQ(pause->GetBool("Active"), c.pauses || wasPaused) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Focus, FocusTest,
    ::testing::Values(FocusCase{"running", nullptr, true},
                      FocusCase{"alreadyPaused", [](InGameScreensTest& screens) { screens.menu->OnClickPause(); }, false},
                      FocusCase{"popupShown", [](InGameScreensTest& screens) { screens.ui->PopIn("POPUP_CHECKPOINT", false); }, false},
                      FocusCase{"debugSwitch",
                                [](InGameScreensTest&) {
                                    auto* d = engine::GameObject::Create("Debug")->AddComponent<DebugManager>();
                                    d->disablePauseIngame = true;
                                    // The switch is looked up through this static pointer, so it
                                    // has to be set before the focus or background event arrives.
                                    DebugManager::Instance = d;
                                },
                                false}),
    [](const auto& p) { return std::string(p.param.name); });

// Minimised or hidden: a run that has started pauses, whatever else is shown; one that waits
// for its swipe, or is already paused, is left alone.
TEST_P(FocusTest, GoingToTheBackgroundPausesAStartedRun) {
    const FocusCase& c = GetParam();
    StartRun();
    if (c.before) c.before(*this);
    const bool wasPaused = menu->paused;
    // True only in the "debugSwitch" case, which is the one that must stay unpaused.
    const bool debugOff = DebugManager::Instance && DebugManager::Instance->disablePauseIngame;
    engine::Application::SetPaused(true);
    // Stricter than losing focus: with the popup shown, wasPaused and debugOff are both false, so
    // a pause is expected here although the focus test expects none.
    EXPECT_EQ(menu->paused, wasPaused || !debugOff) << c.name;
    EXPECT_TRUE(pause->GetBool("Active") || debugOff) << c.name;
    engine::Application::SetPaused(false);
    EXPECT_EQ(menu->paused, wasPaused || !debugOff) << c.name << ": coming back resumes only through the pause panel";
}

TEST_F(InGameScreensTest, GoingToTheBackgroundBeforeTheSwipeDoesNotPause) {
    // Ten frames make one second without a swipe, so the menu is up but the run has not begun.
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_FALSE(menu->isPlaying);
    engine::Application::SetPaused(true);
    EXPECT_FALSE(menu->paused);
    EXPECT_FALSE(pause->GetBool("Active"));
}

// An answer to the popup, with the number of times each event should be raised in total, even
// though the answer is given twice.
struct Decision {
    const char* name;
    std::function<void(InGameScreensTest&)> decide;
    int moves;
    int overs;
};

class CheckpointDecisionTest : public InGameScreensTest, public ::testing::WithParamInterface<Decision> {};

TEST_P(CheckpointDecisionTest, DeathAfterACheckpointAsksAndTheAnswerDecidesOnce) {
    const Decision& c = GetParam();
    StartRun();
    // 0.625 is exact in binary, so the percentage is a true half and shows which way the rounding
    // goes.
    gp->HitCheckpoint(1, 0.625f);
    gp->SetState(S::died);
    // Death stops the level's time; showing the popup sets it going again, as the check further
    // down confirms.
    EXPECT_EQ(engine::Time::timeScale, 0.0f);
    gp->ShowCheckpointPopup();
    EXPECT_EQ(ui->GetActivePopupID(), "POPUP_CHECKPOINT");
    // 62.5 % rounds to the even 62.
    EXPECT_EQ(checkpoint->descLabel->text, "Go on from 62%?");
    EXPECT_EQ(checkpoint->useCheckpointLabel->text, "Use");
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    // Longer than the 0.2 s pop-in, so the popup is fully open when the answer comes.
    Frame(0.25f);
    c.decide(*this);
    c.decide(*this); // a second tap while it closes
    Frame(0.25f);
    EXPECT_EQ(ui->GetActivePopupID(), "") << c.name;
    EXPECT_EQ(moves, c.moves) << c.name;
    EXPECT_EQ(overs, c.overs) << c.name;
    EXPECT_EQ(gp->GetGameplayState(), S::waiting) << c.name;
    // The exit sound is a second witness that the repeated answer was ignored: two accepted
    // answers would play it twice.
    const auto played = audio.Played();
    EXPECT_EQ(std::count(played.begin(), played.end(), "sfx_exit"), 1) << c.name;
    if (c.moves) {
        // Back at the checkpoint the menu waits for a swipe up again.
        EXPECT_FALSE(menu->isPlaying);
        EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_INGAME");
        Seconds(1.2f);
        Swipe(200);
        EXPECT_EQ(gp->GetGameplayState(), S::playing);
    } else {
        EXPECT_EQ(ui->GetCurrentMenuID(), "");
        // Declining ends the run and counts as one retry of the selected level; the menu is closed
        // as well.
        EXPECT_EQ(gm->levels[0].totalRetries, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CheckpointDecisionTest,
    ::testing::Values(Decision{"use", [](InGameScreensTest& screens) { screens.checkpoint->OnClickUseCheckpoint(); }, 1, 0},
                      Decision{"close", [](InGameScreensTest& screens) { screens.checkpoint->OnClickClose(); }, 0, 1},
                      Decision{"escape",
                               [](InGameScreensTest& screens) {
                                   screens.Frame(0.1f, [] {
                                       engine::Input::Push(engine::InputEvent::KeyEvent(engine::InputEventType::KeyDown,
                                                                                        engine::KeyCode::Escape));
                                   });
                                   // The short frame keeps the repeat inside the 0.2 s pop-out:
                                   // its press and release each come 0.11 s after those of the
                                   // first.
                                   screens.Frame(0.01f, [] {
                                       engine::Input::Push(engine::InputEvent::KeyEvent(engine::InputEventType::KeyUp,
                                                                                        engine::KeyCode::Escape));
                                   });
                               },
                               0, 1}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
