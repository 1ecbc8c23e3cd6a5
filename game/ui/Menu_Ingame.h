#pragma once
#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Event.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "game/presentation/ShieldEffect.h"
#include "game/run/Swipes.h"
#include "game/ui/Menu.h"

// The overlay of a run: waits for the first swipe up, shows the percentage, pauses and resumes
// with a countdown, restarts, goes home and switches the shield on.
class Menu_Ingame : public Menu {
public:
    engine::Ref<engine::Text> shieldLabel, percentageLabel, pauseTimerLabel;
    engine::Ref<engine::Text> practiceLabel; // shown through a practice run
    engine::Ref<engine::Animator> menuAnimator;         // bool "Playing"
    engine::Ref<engine::Animator> pauseAnimator;        // bool "Active"
    engine::Ref<engine::Animator> shieldButtonAnimator; // bool "Active"
    engine::Ref<ShieldEffect> shieldEffect;
    engine::Ref<Swipes> swipes;
    float resumeSeconds = 2;

    bool paused = false;
    bool isPlaying = false;
    float pauseTimer = 0;
    std::string secondsText;
    int lastPercentage = -1;
    float shownPracticeTempo = 0; // the tempo the practice label shows; 0: hidden

    void Initialize() override;
    void Setup() override;
    void Tick() override;

    void OnClickPause();
    // The back key (Escape) during a run: see Menu_Ingame.cpp.
    void OnPauseKey();
    void OnClickPlay();
    void OnClickRestart();
    void OnClickHome();
    void OnClickShield();
    void StopPlaylist();
    void UseCheckpoint();
    void SetupTexts();
    void OnApplicationFocus(bool hasFocus);
    // The platform sent the app to the background (or back): a started run pauses.
    void OnApplicationPause(bool isPaused);

    // The countdown's text for `seconds` left: tenths, a half to even, no trailing ".0".
    static std::string FormatSeconds(float seconds);

    void OnDestroy() override;
    // A scene reset frees objects without OnDestroy: the app-wide focus event must not keep
    // calling a freed menu. (The managers' events go with their managers.)
    ~Menu_Ingame() override;

private:
    void RefreshShieldButton();
    void UnPause();
    void SetPauseLabel(const std::string& text, bool enabled);

    engine::Event<>::Token m_checkpointToken = 0, m_languageToken = 0;
    engine::Event<bool>::Token m_focusToken = 0, m_pauseToken = 0;
    bool m_subscribed = false;
};
