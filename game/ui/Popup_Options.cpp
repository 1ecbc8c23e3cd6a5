/*
 * Shows the player's settings as button labels and changes them on a tap. Setup fills the labels
 * from the managers when the popup opens, and a click handler then changes its setting through a
 * manager and rewrites just its own label. The static text functions build those labels from a
 * value alone, so opening and tapping give the same wording. Tick also compares the automatic
 * sign-in setting with the game service about once a second and corrects the setting when the two
 * disagree. The managers are reached through instance pointers that are checked before use.
 */
#include "game/ui/Popup_Options.h"

#include <cctype>

#include "engine/app/Application.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameKeys.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/services/GameServiceManager.h"
#include "game/services/PushManager.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"
#include "platform/GameService.h"
#include "platform/Platform.h"
#include "platform/Prefs.h"

using ScreenText::Term;

namespace {
// The value lands where the localized term has its <SETTING> token. A term with no such token
// shows no value: if BUTTON_MUSIC has no translation, Term returns the key itself and the button
// reads just that.
std::string Setting(const char* term, const std::string& value) { return ScreenText::Replace(Term(term), "<SETTING>", value); }
} // namespace

// The size and colour tags are left open, so any wording that a translation puts after the token
// comes under them too.
std::string Popup_Options::GetOnOffLabel(bool on) {
    return "<size=-20> <color=black>" + Term(on ? "SETTING_ON" : "SETTING_OFF");
}

// The localization key is built from the quality's name in capitals, so a name "high" looks up
// QUALITY_HIGH. A new quality level therefore needs a matching term, or the raw key appears on the
// button.
std::string Popup_Options::QualityText(GameManager::QualitySetting quality) {
    std::string name = GameManager::QualityName(quality);
    // std::toupper is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char first.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return Setting("BUTTON_QUALITY", "<size=-20><color=black>" + Term("QUALITY_" + name));
}

// Any target other than high is shown with the low frame rate, so a third target would need its
// own case here.
std::string Popup_Options::TargetFpsText(GameManager::FrameRateTarget target) {
    const int fps = target == GameManager::FrameRateTarget::high ? GameManager::highFrameRate : GameManager::lowFrameRate;
    return Setting("BUTTON_TARGETFPS", "<size=-20><color=black>" + std::to_string(fps));
}

// Takes the muted flag but the label says whether music is on, so the flag is inverted: muted true
// gives SETTING_OFF. SoundText does the same, while the two functions after it take an "on" flag
// and pass it straight through.
std::string Popup_Options::MusicText(bool muted) { return Setting("BUTTON_MUSIC", GetOnOffLabel(!muted)); }
std::string Popup_Options::SoundText(bool muted) { return Setting("BUTTON_SOUND", GetOnOffLabel(!muted)); }
std::string Popup_Options::NotificationsText(bool enabled) { return Setting("BUTTON_NOTIFICATIONS", GetOnOffLabel(enabled)); }
std::string Popup_Options::ReducedMotionText(bool on) { return Setting("BUTTON_REDUCED_MOTION", GetOnOffLabel(on)); }

// Off reuses the common on/off wording; the other modes look up COLORVISION_ plus the mode's name
// in capitals.
std::string Popup_Options::ColorVisionText(Accessibility::ColorVision mode) {
    if (mode == Accessibility::ColorVision::off) return Setting("BUTTON_COLORVISION", GetOnOffLabel(false));
    std::string name = Accessibility::ColorVisionName(mode);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return Setting("BUTTON_COLORVISION", "<size=-20> <color=black>" + Term("COLORVISION_" + name));
}

// Replaces in two steps: the number goes into the percentage term first, so each language can
// place its own percent sign, and the result then goes into the button's term. A size of 120 turns
// "<PERCENTAGE>%" into "120%".
std::string Popup_Options::TextSizeText(Accessibility::TextSize size) {
    const std::string percent =
        ScreenText::Replace(Term("TEXTSIZE_PERCENT"), "<PERCENTAGE>", std::to_string(Accessibility::TextSizePercent(size)));
    return Setting("BUTTON_TEXTSIZE", "<size=-20> <color=black>" + percent);
}

// Names what a tap will do, not the present state: with automatic sign-in on, the button offers to
// log out.
std::string Popup_Options::SignInText(bool autoSignIn) {
    return "<sprite name=gpgs> " + Term(autoSignIn ? "BUTTON_LOGOUT" : "BUTTON_LOGIN") + " <sprite name=gpgs>";
}

// Without a GameManager this falls back to the login wording.
void Popup_Options::SetGPGSButtonState() {
    ScreenText::Set(gpgsLabel.get(), SignInText(GameManager::Instance && GameManager::Instance->GetShouldAutoSignIn()));
}

// Reads the values again on each opening, because settings can change while the popup is closed.
// Labels that depend on GameManager keep their earlier text when there is none.
void Popup_Options::Setup() {
    Popup::Setup();
    if (gpgsButton) gpgsButton->SetActive(true);
    SetGPGSButtonState();
    if (GameManager* gm = GameManager::Instance) {
        ScreenText::Set(qualityLabel.get(), QualityText(gm->GetCurrentQualitySetting()));
        ScreenText::Set(targetLabel.get(), TargetFpsText(gm->GetCurrentFrameRateTarget()));
        ScreenText::Set(musicLabel.get(), MusicText(gm->GetIsMusicMuted()));
        ScreenText::Set(soundLabel.get(), SoundText(gm->GetIsSoundMuted()));
        ScreenText::Set(reducedMotionLabel.get(), ReducedMotionText(gm->playerStats && gm->playerStats->reducedMotion()));
        ScreenText::Set(colorVisionLabel.get(), ColorVisionText(Accessibility::CurrentColorVision()));
        ScreenText::Set(textSizeLabel.get(), TextSizeText(Accessibility::CurrentTextSize()));
    }
    // Push state belongs to PushManager, so this label is set even without a GameManager; with no
    // PushManager it reads off.
    ScreenText::Set(notificationsLabel.get(), NotificationsText(PushManager::Instance && PushManager::Instance->pushEnabled()));
    const bool debug = DebugManager::Instance && DebugManager::Instance->enableDebugMode;
    if (clearSaveButton) clearSaveButton->SetActive(debug);
    if (toggleHudButton) toggleHudButton->SetActive(debug);
    // The debug row stands where the notice goes; with it shown the log line says it instead.
    if (noSoundNotice) noSoundNotice->SetActive(!debug && NoSoundDevice());
}

// A headless run is excluded first, so the notice is limited to runs with a window whose audio
// device is not a realtime one.
bool Popup_Options::NoSoundDevice() {
    return !engine::Application::isHeadless() && !engine::Audio::device().realtime();
}

// loginPoll is a countdown in unscaled seconds, so it also runs while game time is stopped. At
// zero or below it is set to 1 and the frame ends; later frames subtract their time, and the one
// that crosses zero does the check. A check that finds no answer yet simply leads to another
// countdown.
void Popup_Options::Tick() {
    Popup::Tick();
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
    if (loginPoll <= 0) {
        loginPoll = 1;
        return;
    }
    loginPoll -= engine::Time::unscaledDeltaTime;
    IGameService* service = Platform::gameService;
    GameManager* gm = GameManager::Instance;
    if (loginPoll > 0 || !service || !gm || !service->HasLocalUser()) return;
    // A sign-in still under way has no answer yet; the setting waits for it.
    if (service->IsAuthenticating()) return;
    // The service's real state wins over the stored setting. The label is rewritten only when the
    // setting changed, since the last branch returns when they already agree.
    const bool authenticated = service->IsAuthenticated();
    const bool autoSignIn = gm->GetShouldAutoSignIn();
    if (authenticated && !autoSignIn) gm->SetAutoSignIn(true);
    else if (!authenticated && autoSignIn) gm->SetAutoSignIn(false);
    else return;
    SetGPGSButtonState();
}

void Popup_Options::OnClickClose() {
    // A popup already on its way out is left alone, so a second tap or back press does not restart
    // the move.
    if (currentState != State::popOut) PopOut();
}

void Popup_Options::OnClickReducedMotion() {
    GameManager* gm = GameManager::Instance;
    if (!gm || !gm->playerStats) return;
    // Flips the stored value and then reads it back for the label, so the button shows what the
    // stats hold.
    gm->playerStats->reducedMotion(!gm->playerStats->reducedMotion());
    ScreenText::Set(reducedMotionLabel.get(), ReducedMotionText(gm->playerStats->reducedMotion()));
}

void Popup_Options::OnClickColorVision() {
    // The toggle's return value is what the label shows, so it has to be the mode now in force.
    // The handlers for text size, quality, frame rate, music and sound work the same way.
    if (GameManager::Instance) ScreenText::Set(colorVisionLabel.get(), ColorVisionText(GameManager::Instance->ToggleColorVision()));
}

void Popup_Options::OnClickTextSize() {
    if (GameManager::Instance) ScreenText::Set(textSizeLabel.get(), TextSizeText(GameManager::Instance->ToggleTextSize()));
}

void Popup_Options::OnClickQuality() {
    if (GameManager::Instance) ScreenText::Set(qualityLabel.get(), QualityText(GameManager::Instance->ToggleQuality()));
}
void Popup_Options::OnClickTargetFps() {
    if (GameManager::Instance) ScreenText::Set(targetLabel.get(), TargetFpsText(GameManager::Instance->ToggleTargetFps()));
}
void Popup_Options::OnClickMusic() {
    if (GameManager::Instance) ScreenText::Set(musicLabel.get(), MusicText(GameManager::Instance->ToggleMusic()));
}
void Popup_Options::OnClickSound() {
    if (GameManager::Instance) ScreenText::Set(soundLabel.get(), SoundText(GameManager::Instance->ToggleSound()));
}

void Popup_Options::OnClickNotifications() {
    PushManager* pm = PushManager::Instance;
    if (!pm) return;
    // Read before anything changes, because both the branch and the new label depend on the
    // earlier state.
    const bool before = pm->pushEnabled();
    if (before) {
        // The flag is cleared before SetupPushNotes, so that call already runs with push turned
        // off.
        pm->pushEnabled(false);
        pm->SetupPushNotes();
    } else {
        pm->EnableLocalPush();
    }
    ScreenText::Set(notificationsLabel.get(), NotificationsText(!before));
}

void Popup_Options::OnClickToggleGPGSLogin() {
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    // The setting is flipped first and then read again to choose between Login and Logout, so it
    // changes even when there is no GameServiceManager.
    gm->SetAutoSignIn(!gm->GetShouldAutoSignIn());
    if (GameServiceManager* gs = GameServiceManager::Instance) {
        if (gm->GetShouldAutoSignIn()) gs->Login();
        else gs->Logout();
    }
    SetGPGSButtonState();
    // Holds the next check in Tick back for ten seconds instead of one. A sign-in that has not
    // finished would otherwise be read as signed out and switch the new setting off again.
    loginPoll = 10;
}

void Popup_Options::OnClickLanguage() {
    if (!UIManager::Instance) return;
    // This popup is still the active one, so the request queues the language popup and starts
    // closing this one. The second call then finds a popup active and queues the options behind
    // it, so closing the language popup brings the player back here. Swapping the calls would
    // reverse that order.
    UIManager::Instance->PopIn("POPUP_LANGUAGE", false);
    UIManager::Instance->PopIn("POPUP_OPTIONS", true);
}

void Popup_Options::OnClickFacebook() {
    if (GameManager::Instance) GameManager::Instance->ShowFacebook();
}
void Popup_Options::OnClickTwitter() {
    if (GameManager::Instance) GameManager::Instance->ShowTwitter();
}
void Popup_Options::OnClickInstagram() {
    if (GameManager::Instance) GameManager::Instance->ShowInstagram();
}
void Popup_Options::OnClickYoutube() {
    if (GameManager::Instance) GameManager::Instance->ShowYoutube();
}
void Popup_Options::OnClickMoreGames() {
    if (GameManager::Instance) GameManager::Instance->ShowMoreGames();
}

void Popup_Options::OnClickDeleteProgress() {
    if (Platform::prefs) Platform::prefs->DeleteAll();
    if (CloudManager::Instance) CloudManager::Instance->ClearSaveData();
    // The prefs are wiped a second time so that anything written to them while the cloud data was
    // being cleared goes as well.
    if (Platform::prefs) Platform::prefs->DeleteAll();
}

void Popup_Options::OnClickToggleHud() {
    if (DebugManager::Instance) DebugManager::Instance->ToggleHUD();
}

// The strings are not checked by the compiler against the members beside them, so a renamed member
// needs its string looked at by hand.
ENGINE_COMPONENT(Popup_Options) {
    type.Base<Popup>()
        .Field("targetLabel", &Popup_Options::targetLabel)
        .Field("qualityLabel", &Popup_Options::qualityLabel)
        .Field("musicLabel", &Popup_Options::musicLabel)
        .Field("soundLabel", &Popup_Options::soundLabel)
        .Field("notificationsLabel", &Popup_Options::notificationsLabel)
        .Field("reducedMotionLabel", &Popup_Options::reducedMotionLabel)
        .Field("colorVisionLabel", &Popup_Options::colorVisionLabel)
        .Field("textSizeLabel", &Popup_Options::textSizeLabel)
        .Field("gpgsLabel", &Popup_Options::gpgsLabel)
        .Field("gpgsButton", &Popup_Options::gpgsButton)
        .Field("clearSaveButton", &Popup_Options::clearSaveButton)
        .Field("toggleHudButton", &Popup_Options::toggleHudButton)
        .Field("noSoundNotice", &Popup_Options::noSoundNotice)
        .Method("OnClickClose", &Popup_Options::OnClickClose)
        .Method("OnClickQuality", &Popup_Options::OnClickQuality)
        .Method("OnClickTargetFps", &Popup_Options::OnClickTargetFps)
        .Method("OnClickMusic", &Popup_Options::OnClickMusic)
        .Method("OnClickSound", &Popup_Options::OnClickSound)
        .Method("OnClickNotifications", &Popup_Options::OnClickNotifications)
        .Method("OnClickReducedMotion", &Popup_Options::OnClickReducedMotion)
        .Method("OnClickColorVision", &Popup_Options::OnClickColorVision)
        .Method("OnClickTextSize", &Popup_Options::OnClickTextSize)
        .Method("OnClickToggleGPGSLogin", &Popup_Options::OnClickToggleGPGSLogin)
        .Method("OnClickLanguage", &Popup_Options::OnClickLanguage)
        .Method("OnClickFacebook", &Popup_Options::OnClickFacebook)
        .Method("OnClickTwitter", &Popup_Options::OnClickTwitter)
        .Method("OnClickInstagram", &Popup_Options::OnClickInstagram)
        .Method("OnClickYoutube", &Popup_Options::OnClickYoutube)
        .Method("OnClickMoreGames", &Popup_Options::OnClickMoreGames)
        .Method("OnClickDeleteProgress", &Popup_Options::OnClickDeleteProgress)
        .Method("OnClickToggleHud", &Popup_Options::OnClickToggleHud);
}
