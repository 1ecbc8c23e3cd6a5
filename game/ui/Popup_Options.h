#pragma once
#include <string>

#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "game/frame/GameManager.h"
#include "game/ui/Popup.h"

// One button per setting, each labelled with its current value and cycling it when tapped.
class Popup_Options : public Popup {
public:
    engine::Ref<engine::Text> targetLabel, qualityLabel, musicLabel, soundLabel, notificationsLabel, reducedMotionLabel, colorVisionLabel,
        textSizeLabel, gpgsLabel;
    engine::Ref<engine::GameObject> gpgsButton, clearSaveButton, toggleHudButton;
    // Shown while a window runs with no sound output (the game is silent).
    engine::Ref<engine::GameObject> noSoundNotice;
    float loginPoll = 0;

    void Setup() override;
    void Tick() override;

    void OnClickClose();
    void OnClickQuality();
    void OnClickTargetFps();
    void OnClickMusic();
    void OnClickSound();
    void OnClickNotifications();
    void OnClickReducedMotion();
    void OnClickColorVision();
    void OnClickTextSize();
    void OnClickToggleGPGSLogin();
    void OnClickLanguage();
    void OnClickFacebook();
    void OnClickTwitter();
    void OnClickInstagram();
    void OnClickYoutube();
    void OnClickMoreGames();
    void OnClickDeleteProgress();
    void OnClickToggleHud();

    static std::string GetOnOffLabel(bool on);
    static std::string QualityText(GameManager::QualitySetting quality);
    static std::string TargetFpsText(GameManager::FrameRateTarget target);
    static std::string MusicText(bool muted);
    static std::string SoundText(bool muted);
    static std::string NotificationsText(bool enabled);
    static std::string ReducedMotionText(bool on);
    static std::string ColorVisionText(Accessibility::ColorVision mode);
    static std::string TextSizeText(Accessibility::TextSize size);
    static std::string SignInText(bool autoSignIn);
    void SetGPGSButtonState();
    // A window run whose sound output could not be opened.
    static bool NoSoundDevice();

};
