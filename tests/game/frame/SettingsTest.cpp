/*
 * Checks the player's settings on a real GameManager, from quality and frame rate to sound,
 * language, links and accessibility. The fixture puts fakes behind Platform and records quality
 * and frame-rate events. A test seeds prefs where it needs stored values, calls Initialize,
 * changes a setting, and then compares the getter, the stored value, the raised events or the
 * effect on the engine or a fake. Calling Load again on the same object plays the part of a
 * restart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/Text.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/MenuMusic.h"
#include "platform/fake/FakeAudioPlayer.h"
#include "platform/fake/FakeWebLinks.h"

namespace {

using Quality = GameManager::QualitySetting;
using Fps = GameManager::FrameRateTarget;

class SettingsTest : public PersistenceFixture {
protected:
    GameManager* gm = nullptr;
    PlayerStats* stats = nullptr;
    // Platform is given plain pointers to these two members, so TearDown must clear them before
    // the fixture goes away.
    FakeAudioPlayer audio;
    FakeWebLinks links;
    std::vector<Quality> qualityEvents;
    std::vector<Fps> fpsEvents;

    // Leaves gm uninitialized so that a test can first seed prefs or localization, which
    // Initialize reads. The cloud manager is already initialized by then.
    void SetUp() override {
        PersistenceFixture::SetUp();
        Platform::audio = &audio;
        Platform::webLinks = &links;
        engine::GameObject::Create("Cloud")->AddComponent<CloudManager>()->Initialize();
        auto* go = engine::GameObject::Create("Game");
        stats = go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        gm->levels.resize(2);
        gm->levels[0].levelId = "LEVEL1";
        gm->levels[1].levelId = "LEVEL2";
        gm->lowShaders = {"Vorlen/Standard_Cheap"};
        gm->highShaders = {"Vorlen/Standard"};
        // Subscribed before Initialize, so events raised during start-up would land in these lists
        // too. Tests that check only a later change clear them first.
        gm->QualityChanged.Subscribe([this](Quality q) { qualityEvents.push_back(q); });
        gm->FrameRateTargetChanged.Subscribe([this](Fps f) { fpsEvents.push_back(f); });
        // The target is engine-wide and outlives a test. As -1 is neither 30 nor 60, a test that
        // reads one of those knows it was set during that test.
        engine::Application::targetFrameRate = -1;
    }
    void TearDown() override {
        engine::Application::targetFrameRate = -1;
        Platform::audio = nullptr;
        Platform::webLinks = nullptr;
        // Destroys the scene objects while the base fixture is still up, the reverse of the order
        // in SetUp.
        engine::SceneRuntime::Reset();
        PersistenceFixture::TearDown();
    }
    // Returns the locally stored int, or -1 when the key is absent. A key holding another type
    // makes std::get throw, which fails the test.
    int Local(const std::string& key) {
        auto it = prefs.values.find(key);
        return it == prefs.values.end() ? -1 : std::get<int>(it->second);
    }
};

// ---- quality

struct QualityStep {
    Quality start;
    Quality next;
    // True only when the step ends on low; medium and high share highShaders.
    bool lowShaders;
};

const QualityStep kQualitySteps[] = {
    {Quality::high, Quality::low, true},
    {Quality::low, Quality::medium, false},
    {Quality::medium, Quality::high, false},
};

class QualityToggleTest : public SettingsTest, public ::testing::WithParamInterface<QualityStep> {};

TEST_P(QualityToggleTest, StepsDownWrapsStoresRaisesAndWarmsUp) {
    const QualityStep& c = GetParam();
    gm->Initialize();
    // Puts the starting quality straight into the stats, so each step is tested without the
    // toggles that would lead up to it. The clear below drops any event raised so far.
    stats->qualitySetting(static_cast<int>(c.start));
    qualityEvents.clear();
    // The counter is static and may already be above zero, so only the difference is checked.
    const int warmups = engine::Shader::warmupCount();
    EXPECT_EQ(gm->ToggleQuality(), c.next);
    EXPECT_EQ(gm->GetCurrentQualitySetting(), c.next);
    EXPECT_EQ(Local("playerSettings_qualitySetting"), static_cast<int>(c.next));
    EXPECT_EQ(qualityEvents, std::vector<Quality>{c.next});
    // Compares addresses: the pointer must refer to the member list itself, not to a copy with
    // equal contents.
    EXPECT_EQ(gm->warmedShaders, c.lowShaders ? &gm->lowShaders : &gm->highShaders);
    EXPECT_EQ(engine::Shader::warmupCount(), warmups + 1);
    EXPECT_FALSE(Logged("Set Quality")) << "the toggle writes no log line";
}

INSTANTIATE_TEST_SUITE_P(Steps, QualityToggleTest, ::testing::ValuesIn(kQualitySteps));

TEST_F(SettingsTest, ThreeTogglesFromHighComeBackAndTheChoiceSurvivesARestart) {
    gm->Initialize();
    EXPECT_EQ(gm->ToggleQuality(), Quality::low);
    EXPECT_EQ(gm->ToggleQuality(), Quality::medium);
    EXPECT_EQ(gm->ToggleQuality(), Quality::high);
    // A fourth toggle moves on to low. A fresh start is already at high, so ending there would not
    // show that Load restores anything.
    EXPECT_EQ(gm->ToggleQuality(), Quality::low);
    // Four toggles give four events, so Initialize raised none on this fresh installation.
    EXPECT_EQ(qualityEvents.size(), 4u);
    // The next launch is a later session: the stored quality comes back.
    gm->Load();
    EXPECT_EQ(gm->GetCurrentQualitySetting(), Quality::low);
    EXPECT_EQ(gm->warmedShaders, &gm->lowShaders);
}

struct SetQualityCase {
    Quality quality;
    const char* line;
};

class SetQualityTest : public SettingsTest, public ::testing::WithParamInterface<SetQualityCase> {};

// Unlike the toggle, this path writes a log line. The high case sets the value a fresh start
// already has, and still expects a store and one event.
TEST_P(SetQualityTest, LogsStoresRaisesAndWarmsUp) {
    gm->Initialize();
    qualityEvents.clear();
    gm->SetQualitySetting(GetParam().quality);
    EXPECT_TRUE(Logged(GetParam().line));
    EXPECT_EQ(Local("playerSettings_qualitySetting"), static_cast<int>(GetParam().quality));
    EXPECT_EQ(qualityEvents, std::vector<Quality>{GetParam().quality});
    EXPECT_EQ(gm->warmedShaders, GetParam().quality == Quality::low ? &gm->lowShaders : &gm->highShaders);
}

INSTANTIATE_TEST_SUITE_P(Levels, SetQualityTest,
                         ::testing::Values(SetQualityCase{Quality::high, "Set Quality: high"},
                                           SetQualityCase{Quality::medium, "Set Quality: medium"},
                                           SetQualityCase{Quality::low, "Set Quality: low"}));

// The stored 9 reads as high, so the toggle goes to low and stores 2. Setting -1 is then refused:
// no event, the stored 2 stays, and the log names the bad value.
TEST_F(SettingsTest, AQualityOutsideTheEnumerationIsRefusedOrReadAsHigh) {
    prefs.values["playerSettings_sessions"] = 3;
    prefs.values["playerSettings_qualitySetting"] = 9;
    gm->Initialize();
    EXPECT_EQ(gm->GetCurrentQualitySetting(), Quality::high);
    EXPECT_EQ(gm->ToggleQuality(), Quality::low);
    qualityEvents.clear();
    gm->SetQualitySetting(static_cast<Quality>(-1));
    EXPECT_TRUE(qualityEvents.empty());
    EXPECT_EQ(Local("playerSettings_qualitySetting"), 2);
    EXPECT_TRUE(Logged("quality -1 does not exist"));
}

// ---- frame-rate target

struct FpsCase {
    const char* name;
    int stored;          // stored target of a later session
    int appliedAtStart;  // engine target after start-up
    // Entry i here and in engineTargets describes the same toggle, so both lists need the same
    // length.
    std::vector<Fps> toggles;
    std::vector<int> engineTargets;
};

const FpsCase kFps[] = {
    {"FromHigh", 1, 60, {Fps::low, Fps::high}, {30, 60}},
    {"FromLow", 0, 30, {Fps::high, Fps::low, Fps::high}, {60, 30, 60}},
    {"DamagedValueCountsAsHigh", 7, 60, {Fps::low}, {30}},
};

class FrameRateTest : public SettingsTest, public ::testing::WithParamInterface<FpsCase> {};

// FromLow, for example, starts from a stored 0 at 30 frames, then toggles to high (60), low (30)
// and high (60). Each step checks the return value, the event, the stored value and the engine
// target.
TEST_P(FrameRateTest, TogglesAlternateStoreRaiseAndSetTheEngineTarget) {
    const FpsCase& c = GetParam();
    prefs.values["playerSettings_sessions"] = 2;
    prefs.values["playerSettings_frameRateTarget"] = c.stored;
    gm->Initialize();
    EXPECT_EQ(engine::Application::targetFrameRate, c.appliedAtStart);
    fpsEvents.clear();
    for (std::size_t i = 0; i < c.toggles.size(); ++i) {
        // Matches neither a real target nor the -1 from SetUp, so a listener that never ran shows
        // up as a failure.
        int targetSeenByListener = -2;
        auto token = gm->FrameRateTargetChanged.Subscribe([&](Fps) { targetSeenByListener = engine::Application::targetFrameRate; });
        const int before = engine::Application::targetFrameRate;
        EXPECT_EQ(gm->ToggleTargetFps(), c.toggles[i]);
        // The listener refers to a variable of this loop pass, so it has to go before the pass
        // ends.
        gm->FrameRateTargetChanged.Unsubscribe(token);
        // Going from 60 to 30, a listener still reads 60 from the engine. Code that handles the
        // event must use the value passed to it.
        EXPECT_EQ(targetSeenByListener, before) << "the event comes before the engine is told";
        EXPECT_EQ(engine::Application::targetFrameRate, c.engineTargets[i]);
        EXPECT_EQ(Local("playerSettings_frameRateTarget"), static_cast<int>(c.toggles[i]));
        EXPECT_EQ(gm->GetCurrentFrameRateTarget(), c.toggles[i]);
    }
    EXPECT_EQ(fpsEvents, c.toggles);
}

// The case name becomes part of the test name, and GoogleTest wants those unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Targets, FrameRateTest, ::testing::ValuesIn(kFps),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(SettingsTest, AFreshInstallationRunsAtSixty) {
    gm->Initialize();
    EXPECT_EQ(gm->GetCurrentFrameRateTarget(), Fps::high);
    EXPECT_EQ(engine::Application::targetFrameRate, 60);
    EXPECT_EQ(gm->warmedShaders, &gm->highShaders);
}

// ---- sound and music

TEST_F(SettingsTest, ToggleSoundMutesTheMasterVolumeAndPersists) {
    gm->Initialize();
    EXPECT_FALSE(gm->GetIsSoundMuted());
    // The return value is the new muted state: true goes with volume 0 and a stored 1, false with
    // volume 1 and a stored 0.
    EXPECT_TRUE(gm->ToggleSound());
    EXPECT_EQ(audio.masterVolume, 0);
    EXPECT_EQ(Local("playerSettings_soundMuted"), 1);
    EXPECT_TRUE(gm->GetIsSoundMuted());
    EXPECT_FALSE(gm->ToggleSound());
    EXPECT_EQ(audio.masterVolume, 1);
    EXPECT_EQ(Local("playerSettings_soundMuted"), 0);
}

TEST_F(SettingsTest, ToggleMusicMutesTheMenuMusicAndPersists) {
    auto* music = engine::GameObject::Create("Music")->AddComponent<MenuMusic>();
    // Initialized ahead of gm, so the music is ready when gm starts up.
    music->Initialize();
    gm->Initialize();
    EXPECT_TRUE(gm->ToggleMusic());
    EXPECT_TRUE(music->musicMuted());
    EXPECT_TRUE(gm->GetIsMusicMuted());
    EXPECT_EQ(Local("playerSettings_musicMuted"), 1);
    EXPECT_EQ(audio.masterVolume, 1) << "music leaves the sound effects alone";
    // Muted music survives a restart and is handed to the music again.
    music->SetMuted(false);
    // The SetMuted call above changed only the music, not the stored 1, so the mute seen next can
    // come only from Load.
    gm->Load();
    EXPECT_TRUE(music->musicMuted());
    EXPECT_FALSE(gm->ToggleMusic());
    EXPECT_FALSE(music->musicMuted());
}

// ---- language

TEST_F(SettingsTest, SwitchedLanguageRenamesTheLevelsBeforeAnyListenerRuns) {
    localization.languages = {"en", "de"};
    localization.tables["en"] = {{"LEVEL1", "First Steps"}, {"LEVEL2", "Neon Drift"}};
    // LEVEL2 has no German entry on purpose: its name must stay Neon Drift rather than turn empty.
    localization.tables["de"] = {{"LEVEL1", "Erste Schritte"}};
    gm->Initialize();
    ASSERT_EQ(gm->levels[0].name, "First Steps");
    std::vector<std::string> seen;
    // Copies the names at the moment of the event. If the levels were renamed after it, seen would
    // still hold First Steps.
    gm->ChangedLanguage.Subscribe([&] {
        for (const auto& l : gm->levels) seen.push_back(l.name);
    });
    ASSERT_TRUE(localization.SetCurrentLanguage("de"));
    gm->SwitchedLanguage();
    EXPECT_EQ(seen, (std::vector<std::string>{"Erste Schritte", "Neon Drift"}));
}

// ---- rating prompt, sign-in preference and links

TEST_F(SettingsTest, RateGameConfiguresTheLocalizedPromptAndShowsIt) {
    // One-letter texts let a single joined string check every field; swapped yes and no buttons
    // would give TMNYL.
    localization.tables["en"] = {{"RATE_TITLE", "T"}, {"RATE_MESSAGE", "M"}, {"RATE_YES", "Y"}, {"RATE_NO", "N"},
                                 {"RATE_LATER", "L"}};
    gm->Initialize();
    gm->RateGame(true);
    ASSERT_EQ(links.configured.size(), 1u);
    const RatePromptTexts& t = links.configured[0];
    EXPECT_EQ(t.title + t.message + t.rateButton + t.declineButton + t.remindLaterButton, "TMYNL");
    EXPECT_EQ(links.forcedShows, 1);
    EXPECT_EQ(links.conditionalAsks, 0);

    // With false the prompt is only asked for, and the fake declines. It is configured a second
    // time, but shows stays at the 1 left by the forced call.
    links.allowShow = false;
    gm->RateGame(false);
    EXPECT_EQ(links.configured.size(), 2u);
    EXPECT_EQ(links.conditionalAsks, 1);
    EXPECT_EQ(links.shows, 1);
    EXPECT_FALSE(gm->GetHasRatedVersion());
    // The answer follows canAsk, not the prompt shown earlier: it was still false after that and
    // turns true only here.
    links.canAsk = false;
    EXPECT_TRUE(gm->GetHasRatedVersion());
}

TEST_F(SettingsTest, AutoSignInIsStoredLocally) {
    gm->Initialize();
    EXPECT_FALSE(gm->GetShouldAutoSignIn());
    gm->SetAutoSignIn(true);
    EXPECT_TRUE(gm->GetShouldAutoSignIn());
    EXPECT_EQ(Local("playerSettings_autoSignInToGPGS"), 1);
    // The preference stays on this device and must not reach the cloud store.
    EXPECT_FALSE(cloud.HasKey("playerSettings_autoSignInToGPGS"));
}

// Each address ends differently, so a button wired to the wrong field breaks the comparison.
// Initialize is not called, as opening links does not depend on it.
TEST_F(SettingsTest, EachSocialButtonOpensItsAuthoredAddress) {
    gm->facebookUrl = "https://example.com/f";
    gm->twitterUrl = "https://example.com/t";
    gm->youtubeUrl = "https://example.com/y";
    gm->instagramUrl = "https://example.com/i";
    gm->moreGamesUrl = "https://example.com/m";
    gm->ShowFacebook();
    gm->ShowTwitter();
    gm->ShowYoutube();
    gm->ShowInstagram();
    gm->ShowMoreGames();
    gm->ShowUrl("https://example.com/any");
    EXPECT_EQ(links.opened, (std::vector<std::string>{"https://example.com/f", "https://example.com/t",
                                                     "https://example.com/y", "https://example.com/i",
                                                     "https://example.com/m", "https://example.com/any"}));
}

TEST_F(SettingsTest, WithoutAPlatformOpenerTheLinkIsLoggedNotLost) {
    Platform::webLinks = nullptr;
    gm->ShowUrl("https://example.com/x");
    gm->RateGame(true);
    EXPECT_TRUE(Logged("no link opener"));
    EXPECT_TRUE(Logged("no rating prompt"));
    // With nobody to ask, the version counts as not rated.
    EXPECT_FALSE(gm->GetHasRatedVersion());
}

// ---- colour vision and text size

struct StoredAccessibility {
    const char* name;
    // A value of -2 means the key is not written at all, which leaves -1 free to be tested as a
    // damaged stored value.
    int storedColorVision, storedTextSize;
    Accessibility::ColorVision colorVision;
    float textScale;
};

// The Unknown row lies one past the highest valid values in the table, 3 for colour vision and 2
// for text size.
const StoredAccessibility kStoredAccessibility[] = {
    {"Nothing", -2, -2, Accessibility::ColorVision::off, 1.0f},
    {"Protanopia", 2, 1, Accessibility::ColorVision::protanopia, 1.25f},
    {"Tritanopia", 3, 2, Accessibility::ColorVision::tritanopia, 1.5f},
    {"Unknown", 4, 3, Accessibility::ColorVision::off, 1.0f},
    {"Negative", -1, -1, Accessibility::ColorVision::off, 1.0f},
};

class StoredAccessibilityTest : public SettingsTest, public ::testing::WithParamInterface<StoredAccessibility> {};

// The stored choice comes back at start-up with its event and text scale; a value no mode has is
// read as off and normal text, and stored as such.
TEST_P(StoredAccessibilityTest, ComesBackAtStartUpAndUnknownValuesReadAsOff) {
    const StoredAccessibility& c = GetParam();
    if (c.storedColorVision != -2) prefs.values[PlayerStats::colorVisionKey] = c.storedColorVision;
    if (c.storedTextSize != -2) prefs.values[PlayerStats::textSizeKey] = c.storedTextSize;
    std::vector<Accessibility::ColorVision> events;
    // Subscribed before Initialize because the event comes during start-up, exactly once, even
    // when the mode is off.
    gm->ColorVisionChanged.Subscribe([&](Accessibility::ColorVision m) { events.push_back(m); });
    gm->Initialize();
    EXPECT_EQ(Accessibility::CurrentColorVision(), c.colorVision);
    EXPECT_EQ(events, std::vector<Accessibility::ColorVision>{c.colorVision});
    EXPECT_FLOAT_EQ(engine::Text::TextScale(), c.textScale);
    // Local gives -1 for an absent key, so the Nothing row also checks that start-up writes the
    // default.
    EXPECT_EQ(Local(PlayerStats::colorVisionKey), static_cast<int>(c.colorVision));
    // The text scale is shared by all text and not held by gm, so resetting the runtime has to
    // bring it back to 1.
    engine::SceneRuntime::Reset();
    EXPECT_FLOAT_EQ(engine::Text::TextScale(), 1.0f) << "the next game starts from normal text";
}

INSTANTIATE_TEST_SUITE_P(Values, StoredAccessibilityTest, ::testing::ValuesIn(kStoredAccessibility),
                         [](const auto& p) { return std::string(p.param.name); });

// Starting from off, four toggles visit the three other modes and return to off. Three text-size
// toggles give 125, 150 and 100 percent, and the engine scale ends at 1 again.
TEST_F(SettingsTest, ColourVisionAndTextSizeCycleThroughEveryChoice) {
    gm->Initialize();
    std::vector<Accessibility::ColorVision> modes;
    for (int i = 0; i < 4; ++i) modes.push_back(gm->ToggleColorVision());
    EXPECT_EQ(modes, (std::vector<Accessibility::ColorVision>{Accessibility::ColorVision::deuteranopia,
                                                              Accessibility::ColorVision::protanopia,
                                                              Accessibility::ColorVision::tritanopia,
                                                              Accessibility::ColorVision::off}));
    std::vector<int> percents;
    for (int i = 0; i < 3; ++i) percents.push_back(Accessibility::TextSizePercent(gm->ToggleTextSize()));
    EXPECT_EQ(percents, (std::vector<int>{125, 150, 100}));
    EXPECT_FLOAT_EQ(engine::Text::TextScale(), 1.0f);
}

// The shipped scene's buttons reach these operations by name.
TEST_F(SettingsTest, SettingsOperationsAreCallableByName) {
    gm->Initialize();
    gm->facebookUrl = "https://example.com/f";
    // Invoke returns true when the call went through. The three calls cover no argument, a string
    // and a bool; renaming one of these methods would cut off the scene's buttons while the C++
    // calls still compile.
    EXPECT_TRUE(engine::Registry::Invoke(gm, "ShowFacebook"));
    EXPECT_TRUE(engine::Registry::Invoke(gm, "ShowUrl", std::string("https://example.com/u")));
    EXPECT_TRUE(engine::Registry::Invoke(gm, "SetAutoSignIn", true));
    EXPECT_EQ(links.opened, (std::vector<std::string>{"https://example.com/f", "https://example.com/u"}));
    EXPECT_TRUE(gm->GetShouldAutoSignIn());
}

} // namespace
