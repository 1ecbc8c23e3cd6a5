/*
 * Calls the tap handlers of the options popup directly and checks both the label texts and the
 * values that reach the managers. SetUp gives the popup its labels and buttons and adds a bare
 * language popup for it to switch to. A table of member pointers lets one test walk the label
 * settings through their whole cycle. Other tests depend on time, since the sign-in state is
 * looked at again only after a wait and popups take frames to change places; Frames therefore
 * moves time, the sign-in service and the UI manager together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/app/AppBackend.h"
#include "engine/app/Application.h"
#include "engine/audio/AudioDevice.h"
#include "game/frame/Accessibility.h"
#include "game/frame/DebugManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/ui/Popup_Options.h"
#include "game/ui/WidgetRig.h"

namespace {

class OptionsTest : public MenusRig {
protected:
    Popup_Options* options = nullptr;
    UIManager* ui = nullptr;
    DebugManager* debug = nullptr;

    void SetUp() override {
        MenusRig::SetUp();
        localization.tables["en"].insert({{"BUTTON_QUALITY", "Quality<SETTING>"},
                                          {"BUTTON_TARGETFPS", "Frame rate<SETTING>"},
                                          {"BUTTON_MUSIC", "Music<SETTING>"},
                                          {"BUTTON_SOUND", "Sound<SETTING>"},
                                          {"BUTTON_NOTIFICATIONS", "Notifications<SETTING>"},
                                          {"BUTTON_REDUCED_MOTION", "Reduced motion<SETTING>"},
                                          {"BUTTON_COLORVISION", "Colour vision<SETTING>"},
                                          {"COLORVISION_DEUTERANOPIA", "Deuteranopia"},
                                          {"COLORVISION_PROTANOPIA", "Protanopia"},
                                          {"COLORVISION_TRITANOPIA", "Tritanopia"},
                                          {"BUTTON_TEXTSIZE", "Text size<SETTING>"},
                                          {"TEXTSIZE_PERCENT", "<PERCENTAGE> %"},
                                          {"BUTTON_LOGIN", "Sign in"},
                                          {"BUTTON_LOGOUT", "Sign out"},
                                          {"QUALITY_HIGH", "High"},
                                          {"QUALITY_MEDIUM", "Medium"},
                                          {"QUALITY_LOW", "Low"},
                                          {"SETTING_ON", "On"},
                                          {"SETTING_OFF", "Off"}});
        debug = engine::GameObject::Create("Debug")->AddComponent<DebugManager>();
        debug->Initialize();
        options = MakeScreen<Popup_Options>("Options", "POPUP_OPTIONS");
        MakeScreen<Popup>("Language", "POPUP_LANGUAGE");
        // The list holds the addresses of the popup's own fields, so assigning through label sets
        // them in place.
        for (auto* label : {&options->qualityLabel, &options->targetLabel, &options->musicLabel, &options->soundLabel,
                            &options->notificationsLabel, &options->reducedMotionLabel, &options->colorVisionLabel,
                            &options->textSizeLabel, &options->gpgsLabel})
            *label = MakeText("Label", options->gameObject());
        auto child = [this](const char* name) {
            auto* go = engine::GameObject::Create(name);
            go->transform()->SetParent(options->transform(), false);
            return go;
        };
        options->gpgsButton = child("SignIn");
        options->clearSaveButton = child("ClearSave");
        options->toggleHudButton = child("ToggleHud");
        // noSoundNotice is still unset here, so the tests before the last one also show that the
        // popup opens without it.
        ui = MakeUI();
    }
    // Time moves first, then the service is polled, then the manager ticks, so the popup can see a
    // new sign-in state in the same step. The count is rounded: 1.5 s in steps of 0.1 s gives 15
    // frames.
    void Frames(float seconds, float dt = 0.1f) {
        for (int i = 0, n = static_cast<int>(seconds / dt + 0.5f); i < n; ++i) {
            Step(dt);
            service.Poll(dt);
            ui->Tick();
        }
    }
};

using Label = engine::Ref<engine::Text> Popup_Options::*;
using Tap = void (Popup_Options::*)();

// One setting, named by its handler and its label field as member pointers so that the rows share
// one test body. Four texts stand for three taps, as the first is read before any tap.
struct LabelCase {
    const char* name;
    Tap tap;
    Label label;
    std::vector<std::string> texts; // after set-up, then after each tap
};

// Each row ends on the text it began with, so the step from the last value back to the first is
// covered too. The comparison is exact down to the space between the two tags, which Quality and
// FrameRate lack and the On and Off labels have. No frame runs between taps, so SignIn must read
// "Sign out" before the service has been polled.
const LabelCase kLabels[] = {
    {"Quality",
     &Popup_Options::OnClickQuality,
     &Popup_Options::qualityLabel,
     {"Quality<size=-20><color=black>High", "Quality<size=-20><color=black>Low", "Quality<size=-20><color=black>Medium",
      "Quality<size=-20><color=black>High"}},
    {"FrameRate",
     &Popup_Options::OnClickTargetFps,
     &Popup_Options::targetLabel,
     {"Frame rate<size=-20><color=black>60", "Frame rate<size=-20><color=black>30", "Frame rate<size=-20><color=black>60"}},
    {"Music",
     &Popup_Options::OnClickMusic,
     &Popup_Options::musicLabel,
     {"Music<size=-20> <color=black>On", "Music<size=-20> <color=black>Off", "Music<size=-20> <color=black>On"}},
    {"Sound",
     &Popup_Options::OnClickSound,
     &Popup_Options::soundLabel,
     {"Sound<size=-20> <color=black>On", "Sound<size=-20> <color=black>Off", "Sound<size=-20> <color=black>On"}},
    {"Notifications",
     &Popup_Options::OnClickNotifications,
     &Popup_Options::notificationsLabel,
     {"Notifications<size=-20> <color=black>Off", "Notifications<size=-20> <color=black>On",
      "Notifications<size=-20> <color=black>Off"}},
    {"ReducedMotion",
     &Popup_Options::OnClickReducedMotion,
     &Popup_Options::reducedMotionLabel,
     {"Reduced motion<size=-20> <color=black>Off", "Reduced motion<size=-20> <color=black>On",
      "Reduced motion<size=-20> <color=black>Off"}},
    {"ColorVision",
     &Popup_Options::OnClickColorVision,
     &Popup_Options::colorVisionLabel,
     {"Colour vision<size=-20> <color=black>Off", "Colour vision<size=-20> <color=black>Deuteranopia",
      "Colour vision<size=-20> <color=black>Protanopia", "Colour vision<size=-20> <color=black>Tritanopia",
      "Colour vision<size=-20> <color=black>Off"}},
    {"TextSize",
     &Popup_Options::OnClickTextSize,
     &Popup_Options::textSizeLabel,
     {"Text size<size=-20> <color=black>100 %", "Text size<size=-20> <color=black>125 %",
      "Text size<size=-20> <color=black>150 %", "Text size<size=-20> <color=black>100 %"}},
    {"SignIn",
     &Popup_Options::OnClickToggleGPGSLogin,
     &Popup_Options::gpgsLabel,
     {"<sprite name=gpgs> Sign in <sprite name=gpgs>", "<sprite name=gpgs> Sign out <sprite name=gpgs>",
      "<sprite name=gpgs> Sign in <sprite name=gpgs>"}},
};

class OptionsLabelTest : public OptionsTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(OptionsLabelTest, EachTapCyclesTheSettingAndRelabelsFromTheNewValue) {
    const LabelCase& c = GetParam();
    ui->PopIn("POPUP_OPTIONS", false);
    ASSERT_EQ(ui->GetActivePopup().popupID, "POPUP_OPTIONS");
    // Through a local pointer and std::invoke: GCC 12's sanitizer misreads a member pointer
    // applied through a fixture member as a null access.
    Popup_Options* popup = options;
    EXPECT_EQ(std::invoke(c.label, popup)->text, c.texts[0]);
    for (std::size_t i = 1; i < c.texts.size(); ++i) {
        std::invoke(c.tap, popup);
        EXPECT_EQ(std::invoke(c.label, popup)->text, c.texts[i]) << "tap " << i;
    }
    // The popup reopened shows the stored value.
    popup->Setup();
    EXPECT_EQ(std::invoke(c.label, popup)->text, c.texts.back());
}

INSTANTIATE_TEST_SUITE_P(Labels, OptionsLabelTest, ::testing::ValuesIn(kLabels),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(OptionsTest, TapsReachTheSettingsTheyName) {
    ui->PopIn("POPUP_OPTIONS", false);
    options->OnClickMusic();
    options->OnClickSound();
    options->OnClickTargetFps();
    options->OnClickNotifications();
    EXPECT_TRUE(gm->GetIsMusicMuted());
    EXPECT_TRUE(gm->GetIsSoundMuted());
    EXPECT_EQ(gm->GetCurrentFrameRateTarget(), GameManager::FrameRateTarget::low);
    EXPECT_TRUE(PushManager::Instance->pushEnabled());
    EXPECT_EQ(notifications.registered.size(), 3u);
    // Notifications may have been cancelled before this point, so the count is taken here and only
    // a rise is asked for.
    const int cancels = notifications.cancelAllCount;
    options->OnClickNotifications();
    EXPECT_FALSE(PushManager::Instance->pushEnabled());
    EXPECT_GT(notifications.cancelAllCount, cancels) << "switching off cancels the planned notifications";
    // One tap both turns the setting on and asks the service once to sign in.
    options->OnClickToggleGPGSLogin();
    EXPECT_TRUE(gm->GetShouldAutoSignIn());
    EXPECT_EQ(service.authenticateCalls, 1);
    options->OnClickReducedMotion();
    EXPECT_TRUE(Accessibility::ReducedMotion());
    EXPECT_TRUE(CloudManager::Instance->LoadBool(PlayerStats::reducedMotionKey, false)) << "kept on this device";
    // One tap leads from off to deuteranopia, stored as 1. Two taps on the text size lead past 125
    // % to 150 %, stored as 2 and seen as a text scale of 1.5.
    options->OnClickColorVision();
    EXPECT_EQ(Accessibility::CurrentColorVision(), Accessibility::ColorVision::deuteranopia);
    EXPECT_EQ(CloudManager::Instance->LoadInt(PlayerStats::colorVisionKey, false), 1) << "kept on this device";
    options->OnClickTextSize();
    options->OnClickTextSize();
    EXPECT_EQ(Accessibility::CurrentTextSize(), Accessibility::TextSize::largest);
    EXPECT_EQ(CloudManager::Instance->LoadInt(PlayerStats::textSizeKey, false), 2) << "kept on this device";
    EXPECT_FLOAT_EQ(engine::Text::TextScale(), 1.5f) << "every label takes the size at once";
}

TEST_F(OptionsTest, DebugButtonsOnlyInDebugMode) {
    ui->PopIn("POPUP_OPTIONS", false);
    EXPECT_TRUE(options->gpgsButton->activeSelf());
    EXPECT_FALSE(options->clearSaveButton->activeSelf());
    EXPECT_FALSE(options->toggleHudButton->activeSelf());
    // The flag is raised while the popup is already open, so Setup is run again for the buttons to
    // follow it.
    debug->enableDebugMode = true;
    options->Setup();
    EXPECT_TRUE(options->clearSaveButton->activeSelf());
    EXPECT_TRUE(options->toggleHudButton->activeSelf());
}

TEST_F(OptionsTest, LanguageReplacesTheOptionsWhichComeBackAfterIt) {
    ui->PopIn("POPUP_OPTIONS", false);
    Frames(0.2f);
    // The options popup makes way for the language popup over the next frames and comes back by
    // itself once that one is popped out, with no second PopIn.
    options->OnClickLanguage();
    Frames(0.2f);
    EXPECT_EQ(ui->GetActivePopup().popupID, "POPUP_LANGUAGE");
    ui->GetActivePopup().popup->PopOut();
    Frames(0.2f);
    EXPECT_EQ(ui->GetActivePopup().popupID, "POPUP_OPTIONS");
}

TEST_F(OptionsTest, AUserStillSignedInASecondAfterSigningOutTurnsAutomaticSignInBackOn) {
    ui->PopIn("POPUP_OPTIONS", false);
    options->OnClickToggleGPGSLogin(); // on, signing in
    // 12 s is longer than the 10 s wait after a tap, so a check has passed by now and left the
    // setting on.
    Frames(12);
    ASSERT_TRUE(service.IsAuthenticated());
    EXPECT_TRUE(gm->GetShouldAutoSignIn()) << "a sign-in under way does not turn the setting off";
    options->OnClickToggleGPGSLogin(); // off, signed out
    EXPECT_FALSE(gm->GetShouldAutoSignIn());
    // Signs the user in without going through the popup. 2 s after the tap the setting is still
    // off; 9 more make 11, past the check at 10 s, which finds the user signed in and turns both
    // the setting and the label back.
    service.Authenticate(); // the platform keeps its user signed in
    Frames(2);
    ASSERT_TRUE(service.IsAuthenticated());
    EXPECT_FALSE(gm->GetShouldAutoSignIn()) << "the next check comes 10 s after the tap";
    Frames(9);
    EXPECT_TRUE(gm->GetShouldAutoSignIn());
    EXPECT_EQ(options->gpgsLabel->text, "<sprite name=gpgs> Sign out <sprite name=gpgs>");
}

TEST_F(OptionsTest, ASignedOutUserTurnsAutomaticSignInOffAtTheNextCheck) {
    // The setting is on but nobody signs in. With no tap to put it off, the check falls within the
    // first 1.5 s and turns the setting off, so the label offers signing in again.
    gm->SetAutoSignIn(true);
    ui->PopIn("POPUP_OPTIONS", false);
    Frames(1.5f);
    EXPECT_FALSE(gm->GetShouldAutoSignIn());
    EXPECT_EQ(options->gpgsLabel->text, "<sprite name=gpgs> Sign in <sprite name=gpgs>");
}

TEST_F(OptionsTest, DeleteProgressWipesThePreferences) {
    // A value written straight to the preferences stands for saved progress; it must be gone right
    // after the tap, with no frame run in between.
    prefs.SetInt("LEVEL1_diamondsCollected", 4);
    debug->enableDebugMode = true;
    ui->PopIn("POPUP_OPTIONS", false);
    options->OnClickDeleteProgress();
    EXPECT_FALSE(prefs.HasKey("LEVEL1_diamondsCollected"));
}

} // namespace

namespace {

// A window's loop with nothing behind it: what the notice asks is only whether it is headless.
class WindowedBackend final : public engine::AppBackend {
public:
    bool headless() const override { return false; }
    void PumpEvents() override {}
    double NextFrameSeconds() override { return 0.1; }
};

// The notice needs a window, no sound device and no debug row. The first case meets all three
// conditions, and each of the others breaks exactly one of them.
TEST_F(OptionsTest, AWindowWithoutSoundOutputSaysSoInThePopup) {
    options->noSoundNotice = engine::GameObject::Create("NoSound");
    options->noSoundNotice->transform()->SetParent(options->transform(), false);
    const struct {
        const char* name;
        bool window;
        bool soundDevice;
        bool debug;
        bool shown;
    } cases[] = {
        {"window without sound", true, false, false, true},
        {"window with sound", true, true, false, false},
        {"headless (never a device)", false, false, false, false},
        {"window without sound, debug row shown", true, false, true, false},
    };
    for (const auto& c : cases) {
        // Without a window the application is shut down, which counts as headless here.
        if (c.window) engine::Application::Initialize(std::make_unique<WindowedBackend>());
        else engine::Application::Shutdown();
        // SDL's dummy driver opens a device without sound hardware, so the case can run on a
        // machine that has none; where even that fails the test is skipped, not failed.
        if (c.soundDevice) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!engine::Audio::OpenOutputDevice()) GTEST_SKIP() << "no SDL audio in this build";
        }
        debug->enableDebugMode = c.debug;
        // Opened only after backend, device and debug flag are set, so that the popup meets the
        // state of this case from the start.
        ui->PopIn("POPUP_OPTIONS", false);
        Frames(1);
        EXPECT_EQ(options->noSoundNotice->activeSelf(), c.shown) << c.name;
        options->OnClickClose();
        Frames(1);
        // Device and application are put back after each case; a device left open by the second
        // case would otherwise carry over into the ones after it.
        engine::Audio::UseNullDevice();
        engine::Application::Shutdown();
    }
}

} // namespace
