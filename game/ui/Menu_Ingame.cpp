/*
 * Drives the overlay of a run from Tick, with paused, pauseTimer and isPlaying as its state. Setup
 * puts it into waiting; a swipe up then starts the selected level, and from there Tick keeps the
 * percentage label current. Pausing has two stages told apart by pauseTimer: at 0 the panel is
 * open, above 0 the resume countdown is running, and UnPause ends either. The back key, lost focus
 * and the app going to the background all lead into OnClickPause.
 */
#include "game/ui/Menu_Ingame.h"

#include <cmath>
#include <cstdio>

#include "engine/app/Application.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameKeys.h"
#include "game/frame/GameManager.h"
#include "game/presentation/MenuMusic.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

// m_subscribed keeps a repeated Initialize from subscribing twice, which would run each handler
// twice per event. It is set whether or not the managers exist, so both have to be there at the
// first call for the checkpoint and language events to arrive.
void Menu_Ingame::Initialize() {
    Menu::Initialize();
    if (!m_subscribed) {
        m_subscribed = true;
        if (GameplayManager::Instance)
            m_checkpointToken = GameplayManager::Instance->MoveToCheckpoint.Subscribe([this] { UseCheckpoint(); });
        if (GameManager::Instance) m_languageToken = GameManager::Instance->ChangedLanguage.Subscribe([this] { SetupTexts(); });
        m_focusToken = engine::Application::focusChanged().Subscribe([this](bool f) { OnApplicationFocus(f); });
        m_pauseToken = engine::Application::pauseChanged().Subscribe([this](bool p) { OnApplicationPause(p); });
    }
    ScreenText::Set(percentageLabel.get(), "0123456789%");
}

// Clears m_subscribed at the end so that the destructor does not give back the same tokens again.
void Menu_Ingame::OnDestroy() {
    if (!m_subscribed) return;
    if (GameplayManager::Instance) GameplayManager::Instance->MoveToCheckpoint.Unsubscribe(m_checkpointToken);
    if (GameManager::Instance) GameManager::Instance->ChangedLanguage.Unsubscribe(m_languageToken);
    engine::Application::focusChanged().Unsubscribe(m_focusToken);
    engine::Application::pauseChanged().Unsubscribe(m_pauseToken);
    m_subscribed = false;
}

Menu_Ingame::~Menu_Ingame() {
    if (!m_subscribed) return;
    engine::Application::focusChanged().Unsubscribe(m_focusToken);
    engine::Application::pauseChanged().Unsubscribe(m_pauseToken);
}

void Menu_Ingame::Setup() {
    Menu::Setup();
    // -1 differs from 0, so the first percentage of the new run is written to the label even at 0
    // %.
    lastPercentage = -1;
    if (pauseAnimator) pauseAnimator->SetBool("Active", false);
    if (menuAnimator) menuAnimator->SetBool("Playing", false);
    paused = false;
    isPlaying = false;
    ScreenText::Set(shieldLabel.get(), "<sprite name=unlimited>");
    SetPauseLabel("", false);
    SetupTexts();
    RefreshShieldButton();
    if (MenuMusic::Instance) MenuMusic::Instance->FadeToVolume(1, 0, 1, true);
    if (swipes) swipes->ResetSwipes();
}

void Menu_Ingame::SetupTexts() { secondsText = "<size=-20>" + ScreenText::Term("TIME_SECONDS") + "</size>"; }

// Brings button and effect in line with GameplayManager: the button is active exactly while no
// shield is. The effect is switched off here but not on; OnClickShield does that.
void Menu_Ingame::RefreshShieldButton() {
    const bool shield = GameplayManager::Instance && GameplayManager::Instance->IsShieldActive();
    if (!shield && shieldEffect) {
        shieldEffect->DectivateShield();
        shieldEffect->Refresh();
    }
    if (shieldButtonAnimator) shieldButtonAnimator->SetBool("Active", !shield);
    ScreenText::Set(shieldLabel.get(), "<sprite name=unlimited>");
}

void Menu_Ingame::SetPauseLabel(const std::string& text, bool enabled) {
    if (engine::Text* t = pauseTimerLabel.get()) {
        t->text = text;
        t->SetEnabled(enabled);
    }
}

// Rounds to whole tenths before splitting them, so a carry reaches the seconds: 1.96 gives 20
// tenths and "2"; 1.25 gives 12.5, which goes to the even 12 and "1.2".
std::string Menu_Ingame::FormatSeconds(float seconds) {
    const long long tenths = ScreenText::RoundEven(static_cast<double>(seconds) * 10.0);
    char buf[32];
    if (tenths % 10 == 0) std::snprintf(buf, sizeof buf, "%lld", tenths / 10);
    else std::snprintf(buf, sizeof buf, "%lld.%lld", tenths / 10, std::llabs(tenths % 10));
    return buf;
}

void Menu_Ingame::Tick() {
    Menu::Tick();
    if (paused && pauseTimer > 0) {
        // Unscaled time, so the countdown does not depend on the time scale.
        pauseTimer -= engine::Time::unscaledDeltaTime;
        if (pauseTimer > 0) SetPauseLabel(FormatSeconds(pauseTimer) + secondsText, true);
        else {
            SetPauseLabel("", false);
            UnPause();
        }
    }
    // Comes after the countdown, so a press in the frame that ends it finds paused false and
    // pauses again instead of resuming.
    if (GameKeys::Pressed(GameKeys::Action::pause)) OnPauseKey();
    if (const GameplayManager* gp = GameplayManager::Instance; gp && practiceLabel) {
        const float tempo = gp->practice ? gp->practice->tempo : 0.0f;
        // Tempo 0 stands for no practice, so one comparison catches a start, an end and a change
        // of tempo. A practice needs a tempo other than 0 to be noticed here.
        if (tempo != shownPracticeTempo) {
            shownPracticeTempo = tempo;
            practiceLabel->gameObject()->SetActive(gp->practice.has_value());
            if (gp->practice) ScreenText::Set(practiceLabel.get(), gp->practice->MarkerText());
        }
    }
    if (!menuAnimator || !menuAnimator->isInitialized()) return;
    GameplayManager* gp = GameplayManager::Instance;
    if (!isPlaying) {
        const bool popup = UIManager::Instance && UIManager::Instance->IsAnyPopupActive();
        // A swipe counts once no popup is open and the animator's current state has played through
        // (normalizedTime 1 is its end). Until then UpdateSwipes is not called either.
        if (!popup && menuAnimator->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1) {
            if (swipes) swipes->UpdateSwipes();
            if (swipes && swipes->up && gp && gp->GetGameplayState() == GameplayState::waiting) {
                isPlaying = true;
                menuAnimator->SetBool("Playing", true);
                gp->PlaySelectedLevel();
            }
        }
        return;
    }
    if (!gp) return;
    const int percentage = static_cast<int>(ScreenText::Percent(gp->GetPercentCompleted()));
    if (percentage != lastPercentage) {
        if (engine::Text* label = percentageLabel.get()) label->SetNumber(percentage, "%");
        lastPercentage = percentage;
    }
}

void Menu_Ingame::UnPause() {
    if (pauseAnimator) pauseAnimator->SetBool("Active", false);
    SetPauseLabel("", false);
    paused = false;
    if (LevelManager::Instance) LevelManager::Instance->UnPauseLevel(true);
    engine::Trace::Emit("resumed", menuID);
}

// The desktop's back key does what the pause panel's buttons do: pause, then resume with the
// countdown; during the countdown it opens the panel again. Popups and moving menus take it.
void Menu_Ingame::OnPauseKey() {
    UIManager* ui = UIManager::Instance;
    if (ui && (ui->IsAnyPopupActive() || ui->IsAnyMenuInTransition() || ui->GetActiveMenu().menu.get() != this)) return;
    GameplayManager* gp = GameplayManager::Instance;
    const GameplayState state = gp ? gp->GetGameplayState() : GameplayState::waiting;
    if (state != GameplayState::playing && state != GameplayState::waiting) return;
    if (paused && pauseTimer <= 0) {
        OnClickPlay();
        return;
    }
    // Reached when not paused or during the countdown. In the second case the seconds must vanish
    // here, because Tick stops touching the label once OnClickPause sets pauseTimer to 0.
    SetPauseLabel("", false);
    OnClickPause();
}

// Setting pauseTimer to 0 also cancels a running countdown, which would otherwise resume the level
// under the open panel.
void Menu_Ingame::OnClickPause() {
    paused = true;
    pauseTimer = 0;
    if (pauseAnimator) pauseAnimator->SetBool("Active", true);
    if (LevelManager::Instance) LevelManager::Instance->PauseLevel();
    engine::Trace::Emit("paused", menuID);
}

void Menu_Ingame::OnClickPlay() {
    // A second press during the countdown would restart it.
    if (!paused || pauseTimer > 0) return;
    // Enabled but empty; the next Tick fills in the time. resumeSeconds has to be above 0, because
    // Tick calls UnPause only at the end of a countdown that started above 0.
    SetPauseLabel("", true);
    pauseTimer = resumeSeconds;
    if (pauseAnimator) pauseAnimator->SetBool("Active", false);
}

// Skips the countdown by calling UnPause directly, and ends with Setup so that the overlay waits
// for a swipe again.
void Menu_Ingame::OnClickRestart() {
    UnPause();
    if (GameplayManager* gp = GameplayManager::Instance) {
        gp->SaveSpentLifeAndShields();
        gp->SetState(GameplayState::restart);
    }
    Setup();
}

void Menu_Ingame::OnClickHome() {
    UnPause();
    if (GameplayManager* gp = GameplayManager::Instance) {
        gp->SaveSpentLifeAndShields();
        gp->SetState(GameplayState::restart);
    }
    if (LevelManager::Instance) LevelManager::Instance->UnloadCurrentLevel();
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_MAINMENU");
}

void Menu_Ingame::OnClickShield() {
    if (shieldButtonAnimator) shieldButtonAnimator->SetBool("Active", false);
    if (GameplayManager::Instance) GameplayManager::Instance->ActivateShield();
    ScreenText::Set(shieldLabel.get(), "<sprite name=unlimited>");
    if (shieldEffect) shieldEffect->ActivateShield();
    engine::Trace::Emit("shieldActivated", menuID);
}

void Menu_Ingame::StopPlaylist() {
    if (Platform::audio) Platform::audio->StopPlaylist();
}

// Runs on the MoveToCheckpoint event. With isPlaying false, Tick stops updating the percentage and
// waits for a new swipe up, which calls PlaySelectedLevel again.
void Menu_Ingame::UseCheckpoint() {
    RefreshShieldButton();
    if (menuAnimator) menuAnimator->SetBool("Playing", false);
    if (pauseAnimator) pauseAnimator->SetBool("Active", false);
    isPlaying = false;
}

// Regaining focus does nothing, so the player resumes by hand. A run still waiting for its first
// swipe is left alone, as its state is not playing.
void Menu_Ingame::OnApplicationFocus(bool hasFocus) {
    if (hasFocus || paused) return;
    if (DebugManager::Instance && DebugManager::Instance->disablePauseIngame) return;
    if (!gameObject()->activeInHierarchy()) return;
    GameplayManager* gp = GameplayManager::Instance;
    UIManager* ui = UIManager::Instance;
    if (!gp || gp->GetGameplayState() != GameplayState::playing) return;
    if (ui && (ui->IsAnyPopupActive() || ui->IsAnyMenuInTransition())) return;
    OnClickPause();
}

// Goes by isPlaying instead of the gameplay state and, unlike lost focus, pauses even with a popup
// open or a menu moving. If both events arrive, the second finds paused set and returns.
void Menu_Ingame::OnApplicationPause(bool isPaused) {
    if (!isPaused || paused || !isPlaying) return;
    if (DebugManager::Instance && DebugManager::Instance->disablePauseIngame) return;
    if (!gameObject()->activeInHierarchy()) return;
    OnClickPause();
}

ENGINE_COMPONENT(Menu_Ingame) {
    type.Base<Menu>()
        .Field("shieldLabel", &Menu_Ingame::shieldLabel)
        .Field("percentageLabel", &Menu_Ingame::percentageLabel)
        .Field("pauseTimerLabel", &Menu_Ingame::pauseTimerLabel)
        .Field("practiceLabel", &Menu_Ingame::practiceLabel)
        .Field("menuAnimator", &Menu_Ingame::menuAnimator)
        .Field("pauseAnimator", &Menu_Ingame::pauseAnimator)
        .Field("shieldButtonAnimator", &Menu_Ingame::shieldButtonAnimator)
        .Field("shieldEffect", &Menu_Ingame::shieldEffect)
        .Field("swipes", &Menu_Ingame::swipes)
        .Field("resumeSeconds", &Menu_Ingame::resumeSeconds)
        .Method("OnClickPause", &Menu_Ingame::OnClickPause)
        .Method("OnClickPlay", &Menu_Ingame::OnClickPlay)
        .Method("OnClickRestart", &Menu_Ingame::OnClickRestart)
        .Method("OnClickHome", &Menu_Ingame::OnClickHome)
        .Method("OnClickShield", &Menu_Ingame::OnClickShield)
        .Method("StopPlaylist", &Menu_Ingame::StopPlaylist);
}
