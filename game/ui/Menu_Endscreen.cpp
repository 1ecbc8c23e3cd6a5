/*
 * Shows how a run ended and the ways on from it. Setup copies the run's results into fields, picks
 * an offer and arms the timers. Tick runs the timers down once no menu is moving: after a failure
 * it drains the collectables from the display, after a completion it plays the win effects. The
 * buttons for play, next and home put the run into its restart state and push in another menu,
 * while most of the others open a popup and leave this screen in place.
 */
#include "game/ui/Menu_Endscreen.h"

#include "engine/core/Log.h"
#include "game/replay/ReplayWatch.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/frame/Accessibility.h"
#include "game/frame/GameKeys.h"
#include "game/run/GameplayManager.h"
#include "game/run/ShareImage.h"
#include "game/services/GameServiceManager.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

// A randomValue that has been set replaces the engine's source, which makes the choice of offer
// repeatable.
float Menu_Endscreen::Draw() { return randomValue ? randomValue() : engine::Random::value(); }

namespace {
// How long the end screen's tint takes to come in with reduced motion.
constexpr float kReducedFadeSeconds = 0.6f;
} // namespace

void Menu_Endscreen::Initialize() { Menu::Initialize(); }

void Menu_Endscreen::Setup() {
    Menu::Setup();
    // RefreshWatch looks for a file only while this name is empty, so the previous visit's file
    // has to be forgotten first.
    m_watchFile.clear();
    RefreshWatch();
    // A death leaves the level paused at time scale 0, on which this screen could never move in.
    engine::Time::timeScale = 1;
    GameManager* gm = GameManager::Instance;
    GameplayManager* gp = GameplayManager::Instance;
    // A practice run records nothing, so it has no first completion or perfect run to show.
    practising = gp && gp->IsPractice();
    levelCompletedFirstTime = !practising && gm && gm->GetShouldPlayerBeRewarded();
    perfectRunAchieved = !practising && gm && gm->GetAchievedPerfectRun();
    // A fraction, not a percentage: 0.5 is shown as 50 and fills half the bar.
    percentage = gp ? gp->GetPercentCompleted() : 0.0f;
    const bool completed = GameManager::IsCompletion(percentage);
    // The wait before the win effects, counted by Tick from when the menus are at rest; at 0 they
    // do not play.
    rewardTimer = completed ? 1.5f : 0.0f;

    // Each test makes a new draw. With even draws from 0 to 1, follow is picked 1 time in 4, rate
    // 3 in 16 (0.75 * 0.25) and perfectRunInfo 9 in 32, half of what remains. Once the version is
    // rated, that draw is skipped and perfectRunInfo rises to 3 in 8.
    if (Draw() > 0.75f) offerState = OfferState::follow;
    else if (!(gm && gm->GetHasRatedVersion()) && Draw() > 0.75f) offerState = OfferState::rate;
    else if (Draw() > 0.5f) offerState = OfferState::perfectRunInfo;
    if (infoRect) infoRect->anchoredPosition.y = offerState != OfferState::none ? 300.0f : 150.0f;

    playedLevel = gm ? gm->GetSelectedLevel() : nullptr;
    const int index = gm ? gm->GetSelectedLevelIndex() : -1;
    const int count = gm ? static_cast<int>(gm->levels.size()) : 0;
    // The order of the tests guards the lookup: without a manager the index is -1 and fails first,
    // and of 5 levels index 4 fails index < 4, so levels[index + 1] is never read past the end.
    const bool showNext = !practising && completed && index >= 0 && index < count - 1 &&
                          !gm->levels[static_cast<std::size_t>(index) + 1].notYetAvailable;
    if (playNextLevelRoot) playNextLevelRoot->SetActive(showNext);
    if (playAgainRoot) playAgainRoot->SetActive(!showNext);

    // Copies for the display: Tick counts them down after a failure without touching the run's own
    // totals.
    diamondsCollected = gp ? gp->GetDiamondsCollected() : 0;
    crownsCollected = gp ? gp->GetCrownsCollected() : 0;

    GameServiceManager* gs = GameServiceManager::Instance;
    if (!completed) {
        ScreenText::Set(statusLabel.get(), ScreenText::Term("MENU_ENDSCREEN_FAILED"));
        if (fadeColor) fadeColor->color = failedColor;
        // Tick starts the drain when this has run out.
        loseCollectablesTimer = 1.5f;
    } else {
        // A practice run can reach the end and show the completed text, but it unlocks no level
        // and earns no achievement.
        if (gm && !practising) gm->UnlockNextLevel(true);
        ScreenText::Set(statusLabel.get(), ScreenText::Term("MENU_ENDSCREEN_COMPLETE"));
        if (fadeColor) fadeColor->color = winColor;
        loseCollectablesTimer = 0;
        if (gs && index >= 0 && !practising) gs->CompleteAchievement(GameServiceManager::LevelAchievementId(index), true);
    }
    if (fadeColor) {
        // Has to follow the choice of colour above, whose alpha becomes the target. Only the alpha
        // is scaled: from 0 with reduced motion, for Tick to bring in, else by 1, which shows the
        // tint in full at once.
        m_fadeTarget = fadeColor->color;
        m_fadeIn = Accessibility::ReducedMotion() ? 0.0f : 1.0f;
        fadeColor->color.a = m_fadeTarget.a * m_fadeIn;
    }
    if (perfectRunAchieved) {
        if (gs && index >= 0) gs->CompleteAchievement(GameServiceManager::PerfectRunAchievementId(index), true);
        // Replaces the 1.5 s set above. Tick waits these 2 s for the perfect run, then another 1.2
        // s before the win effects.
        rewardTimer = 2;
        if (perfectRunAnimator) perfectRunAnimator->SetTrigger("Collected");
    } else if (playedLevel && playedLevel->perfectRunCompleted) {
        // A perfect run from an earlier visit gets its own trigger, not the one for a run that has
        // just earned it.
        if (perfectRunAnimator) perfectRunAnimator->SetTrigger("In");
    }
    if (practiceLabel) {
        practiceLabel->gameObject()->SetActive(practising);
        // practising is true only if gp was set, so gp needs no test here.
        if (practising) ScreenText::Set(practiceLabel.get(), gp->practice->MarkerText());
    }
    if (practiceButton) practiceButton->SetActive(playedLevel != nullptr);
    // Reads the percentage and the counts, so it comes after both are set.
    RefreshLevelInfo();
    SetupOfferState();
}

// Tick calls this again at each step of the drain, so it shows the fields and not the run's
// totals.
void Menu_Endscreen::RefreshLevelInfo() {
    GameManager* gm = GameManager::Instance;
    ScreenText::Set(percentLabel.get(),
                    std::to_string(ScreenText::RoundEven(static_cast<double>(percentage) * 100.0)) + "<size=-25>%</size>");
    // Only the bar is clamped; the label shows the percentage as it is.
    if (percentSlider) percentSlider->fillAmount = std::clamp(percentage, 0.0f, 1.0f);
    const int dPer = gm ? gm->diamondsPerLevel : 0, cPer = gm ? gm->crownsPerLevel : 0;
    ScreenText::Set(diamondsCollectedLabel.get(),
                    "<sprite name=diamond> " + std::to_string(diamondsCollected) + "/" + std::to_string(dPer));
    ScreenText::Set(crownsCollectedLabel.get(), "<sprite name=crown> " + std::to_string(crownsCollected) + "/" + std::to_string(cPer));
}

void Menu_Endscreen::SetupOfferState() {
    if (!gameObject()->activeInHierarchy()) return;
    // Until the first level is completed there is no offer, whatever Setup drew.
    if (!(GameManager::Instance && GameManager::Instance->IsFirstLevelCompleted())) offerState = OfferState::none;
    // Each animator is told true or false, so an offer left from the last visit is switched off.
    if (followAnimator) followAnimator->SetBool("Active", offerState == OfferState::follow);
    if (rateAnimator) rateAnimator->SetBool("Active", offerState == OfferState::rate);
    if (perfectRunInfoAnimator) perfectRunInfoAnimator->SetBool("Active", offerState == OfferState::perfectRunInfo);
    if (playButton) playButton->SetActive(true);
}

// Called from Setup and on every Tick; once a file is found the search rests until Setup clears
// the name. The lookup counts levels from 1, so the selected index 2 asks for level 3.
void Menu_Endscreen::RefreshWatch() {
    if (!watchButton) return;
    // The run is kept in the frame after it ended, once this screen is on its way in.
    if (m_watchFile.empty() && GameManager::Instance)
        m_watchFile = ReplayWatch::LastRunFile(GameManager::Instance->GetSelectedLevelIndex() + 1);
    // Compared first, so SetActive is called only on a change.
    if (watchButton->activeSelf() != !m_watchFile.empty()) watchButton->SetActive(!m_watchFile.empty());
}

void Menu_Endscreen::OnClickWatch() {
    if (m_watchFile.empty()) return;
    std::string why;
    // A replay that fails to start leaves the screen as it was and only logs the reason.
    if (!ReplayWatch::Start(m_watchFile, why)) engine::Log::Warning("the replay cannot be watched: " + why);
}

void Menu_Endscreen::Tick() {
    Menu::Tick();
    RefreshWatch();
    UIManager* ui = UIManager::Instance;
    // Without a UIManager nothing counts as moving and the timers run at once.
    const bool moving = ui && ui->IsAnyMenuInTransition();
    const float dt = engine::Time::deltaTime;
    if (fadeColor && m_fadeIn < 1) {
        // Runs on unscaled time and does not wait for the menus to rest. With a target alpha of
        // 0.8, the tint stands at 0.4 after 0.3 s; the min ends the fade at exactly 1.
        m_fadeIn = std::min(1.0f, m_fadeIn + engine::Time::unscaledDeltaTime / kReducedFadeSeconds);
        fadeColor->color.a = m_fadeTarget.a * m_fadeIn;
    }
    // The first step comes after 1.5 s, the next ones 0.1 s apart, each taking at most one of
    // either kind: 3 diamonds and 1 crown become 2 and 0, then 1 and 0, then 0 and 0.
    if (loseCollectablesTimer > 0 && !moving) {
        loseCollectablesTimer -= dt;
        if (loseCollectablesTimer <= 0) {
            if (diamondsCollected > 0) {
                if (loseDiamondsParticle) loseDiamondsParticle->Play();
                --diamondsCollected;
            }
            if (crownsCollected > 0) {
                if (loseCrownsParticle) loseCrownsParticle->Play();
                --crownsCollected;
            }
            // Nothing left to drain: the timer rests.
            loseCollectablesTimer = (diamondsCollected > 0 || crownsCollected > 0) ? 0.1f : 0.0f;
            RefreshLevelInfo();
        }
    }
    // Copied every frame, so a change of particleAlpha reaches the particles without a further
    // call.
    for (auto& p : particlesToOverride)
        if (p) p->alpha = particleAlpha;
    if (!moving) {
        // Set in every resting frame, so a time scale changed while this screen is up does not
        // last.
        engine::Time::timeScale = 1;
        // The perfect run has its turn first; clearing the flag hands the new 1.2 s to the branch
        // below, which plays the win effects.
        if (perfectRunAchieved) {
            rewardTimer -= dt;
            if (rewardTimer <= 0) {
                rewardTimer = 1.2f;
                perfectRunAchieved = false;
            }
        } else if (rewardTimer > 0 && GameManager::IsCompletion(percentage)) {
            rewardTimer -= dt;
            if (rewardTimer <= 0) {
                // Reached once per visit: the timer is now at zero or below, and only Setup arms
                // it again.
                if (Platform::audio) Platform::audio->PlaySound("sfx_levelwin");
                if (winLevelParticle) winLevelParticle->Play();
                ++winSoundsPlayed;
            }
        }
    }
    // The back key acts as the home button, but not under a popup or during a move.
    if (GameKeys::Pressed(GameKeys::Action::back) && !(ui && ui->IsAnyPopupActive()) && !moving) OnClickHome();
}

// Run on the way to the next level or home, not on playing again. percentageCompleted is a
// fraction too, so 1 is the whole level.
void Menu_Endscreen::CheckRate() {
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    if (const GameManager::Level* l = gm->GetLevel("LEVEL3"); l && l->percentageCompleted >= 1) gm->RateGame(false);
}

void Menu_Endscreen::OnClickPlay() {
    // Selects the level remembered by Setup, so the same one is played again even if the selection
    // has changed since.
    if (GameManager::Instance && playedLevel) GameManager::Instance->SelectLevel(playedLevel, true);
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::restart);
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_INGAME");
}

void Menu_Endscreen::OnClickNext() {
    CheckRate();
    GameManager* gm = GameManager::Instance;
    if (gm) {
        const int index = gm->GetSelectedLevelIndex();
        // The fallback when the selection is the last level or there is none: of 5 levels, index 4
        // stays on the level just played. Whether the next level is available is not tested here
        // but in Setup, which shows playNextLevelRoot only if it is.
        GameManager::Level* next = playedLevel;
        if (index >= 0 && index + 1 < static_cast<int>(gm->levels.size())) next = &gm->levels[static_cast<std::size_t>(index) + 1];
        if (next) gm->SelectLevel(next, true);
    }
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::restart);
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_INGAME");
}

void Menu_Endscreen::OnClickHome() {
    // Menus move on scaled time, so the main menu could not come in at time scale 0.
    engine::Time::timeScale = 1;
    CheckRate();
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::restart);
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_MAINMENU");
}

void Menu_Endscreen::OnClickStats() {
    if (UIManager::Instance) UIManager::Instance->PopIn("POPUP_LEVELSTATS", false);
}
void Menu_Endscreen::OnClickFollow() {
    if (UIManager::Instance) UIManager::Instance->PopIn("POPUP_FOLLOW", false);
}
void Menu_Endscreen::OnClickPerfectRunInfo() {
    if (UIManager::Instance) UIManager::Instance->PopIn("POPUP_PERFECTRUNINFO", false);
}
void Menu_Endscreen::OnClickPractice() {
    if (UIManager::Instance) UIManager::Instance->PopIn("POPUP_PRACTICE", false);
}
void Menu_Endscreen::OnClickRate() {
    // True for the player's own click, where CheckRate passes false.
    if (GameManager::Instance) GameManager::Instance->RateGame(true);
}
void Menu_Endscreen::OnClickShare() {
    GameManager* gm = GameManager::Instance;
    const GameManager::Level* level = gm ? gm->GetSelectedLevel() : nullptr;
    if (!level || !ShareImage::Instance) return;
    // The flag is false after a practice run, so that shares the level's stats, as a repeated
    // completion or a failure does.
    if (levelCompletedFirstTime) ShareImage::Instance->ShareLevelComplete(*level);
    else ShareImage::Instance->ShareLevelStats(*level);
}

ENGINE_ENUM_NAMED(Menu_Endscreen::OfferState, "Menu_Endscreen.OfferState") {
    type.Value("none", Menu_Endscreen::OfferState::none)
        .Value("follow", Menu_Endscreen::OfferState::follow)
        .Value("rate", Menu_Endscreen::OfferState::rate)
        .Value("perfectRunInfo", Menu_Endscreen::OfferState::perfectRunInfo);
}

// The click handlers are registered by name; within this class only OnClickHome is also called
// directly, by Tick for the back key.
ENGINE_COMPONENT(Menu_Endscreen) {
    type.Base<Menu>()
        .Field("infoRect", &Menu_Endscreen::infoRect)
        .Field("particleAlpha", &Menu_Endscreen::particleAlpha)
        .Field("particlesToOverride", &Menu_Endscreen::particlesToOverride)
        .Field("percentSlider", &Menu_Endscreen::percentSlider)
        .Field("fadeColor", &Menu_Endscreen::fadeColor)
        .Field("winColor", &Menu_Endscreen::winColor)
        .Field("failedColor", &Menu_Endscreen::failedColor)
        .Field("statusLabel", &Menu_Endscreen::statusLabel)
        .Field("percentLabel", &Menu_Endscreen::percentLabel)
        .Field("diamondsCollectedLabel", &Menu_Endscreen::diamondsCollectedLabel)
        .Field("crownsCollectedLabel", &Menu_Endscreen::crownsCollectedLabel)
        .Field("playAgainRoot", &Menu_Endscreen::playAgainRoot)
        .Field("playNextLevelRoot", &Menu_Endscreen::playNextLevelRoot)
        .Field("playButton", &Menu_Endscreen::playButton)
        .Field("followAnimator", &Menu_Endscreen::followAnimator)
        .Field("rateAnimator", &Menu_Endscreen::rateAnimator)
        .Field("perfectRunInfoAnimator", &Menu_Endscreen::perfectRunInfoAnimator)
        .Field("perfectRunAnimator", &Menu_Endscreen::perfectRunAnimator)
        .Field("loseDiamondsParticle", &Menu_Endscreen::loseDiamondsParticle)
        .Field("loseCrownsParticle", &Menu_Endscreen::loseCrownsParticle)
        .Field("winLevelParticle", &Menu_Endscreen::winLevelParticle)
        .Field("shareButton", &Menu_Endscreen::shareButton)
        .Field("practiceButton", &Menu_Endscreen::practiceButton)
        .Field("practiceLabel", &Menu_Endscreen::practiceLabel)
        .Field("watchButton", &Menu_Endscreen::watchButton)
        .Method("OnClickPlay", &Menu_Endscreen::OnClickPlay)
        .Method("OnClickNext", &Menu_Endscreen::OnClickNext)
        .Method("OnClickHome", &Menu_Endscreen::OnClickHome)
        .Method("OnClickStats", &Menu_Endscreen::OnClickStats)
        .Method("OnClickShare", &Menu_Endscreen::OnClickShare)
        .Method("OnClickWatch", &Menu_Endscreen::OnClickWatch)
        .Method("OnClickFollow", &Menu_Endscreen::OnClickFollow)
        .Method("OnClickRate", &Menu_Endscreen::OnClickRate)
        .Method("OnClickPerfectRunInfo", &Menu_Endscreen::OnClickPerfectRunInfo)
        .Method("OnClickPractice", &Menu_Endscreen::OnClickPractice);
}
