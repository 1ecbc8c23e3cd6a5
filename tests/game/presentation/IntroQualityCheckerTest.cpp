#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/SystemInfo.h"
#include "game/IntroStartupFixture.h"

namespace {

using Q = GameManager::QualitySetting;
using T = GameManager::FrameRateTarget;

// The first start: managers, the intro check on the camera offset and its two animators. The
// check is stepped frame by frame with a chosen frame time, as a device of that speed would.
class IntroQualityCheckerTest : public IntroStartupFixture {
protected:
    std::vector<Q> qualityEvents;
    int targetEvents = 0;

    void TearDown() override {
        engine::SystemInfo::graphicsShaderLevel = 50;
        engine::Time::Reset();
        IntroStartupFixture::TearDown();
    }

    // Builds the start-up pieces with the stored settings, then runs the start-up.
    void Start(Q quality, T target, float introLength = 0) {
        prefs.values[PlayerStats::qualitySettingKey] = static_cast<int>(quality);
        prefs.values[PlayerStats::frameRateTargetKey] = static_cast<int>(target);
        BuildStartup(false, 1);
        checker->introLength = introLength;
        gm->Initialize();
        gm->QualityChanged.Subscribe([this](Q q) { qualityEvents.push_back(q); });
        gm->FrameRateTargetChanged.Subscribe([this](T) { ++targetEvents; });
        gm->Startup();
        engine::SceneRuntime::ProcessPendingOperations();
    }

    // One device frame of `seconds` as the engine measured it.
    void Frame(float seconds) {
        engine::Time::unscaledDeltaTime = seconds;
        engine::Time::deltaTime = seconds;
        if (checker) checker->Update();
        engine::SceneRuntime::ProcessPendingOperations();
        ui->Tick();
        engine::SceneRuntime::EndOfFrame();
    }
    void Run(float seconds, float frame) {
        for (float t = 0; t < seconds && checker; t += frame) Frame(frame);
    }
};

struct Device {
    const char* name;
    float firstFps;  // frame rate during the first measurement
    float laterFps;  // frame rate afterwards
    Q quality;       // setting once the test has settled
    T target;
    std::vector<Q> changes;
    bool done;       // the test ended by itself
};

class IntroDeviceTest : public IntroQualityCheckerTest, public ::testing::WithParamInterface<Device> {};

TEST_P(IntroDeviceTest, MeasuresAndSettles) {
    const Device& d = GetParam();
    Start(Q::high, T::high);
    // 3 s start delay and a 3 s measurement at the first speed, then 12 s at the later one.
    Run(6.0f - 0.5f / d.firstFps, 1.0f / d.firstFps);
    Run(12, 1.0f / d.laterFps);
    ASSERT_TRUE(checker);
    EXPECT_EQ(gm->GetCurrentQualitySetting(), d.quality);
    EXPECT_EQ(gm->GetCurrentFrameRateTarget(), d.target);
    EXPECT_EQ(qualityEvents, d.changes);
    EXPECT_EQ(targetEvents, d.target == T::high ? 0 : 1);
    EXPECT_EQ(checker->isDone, d.done);
    EXPECT_TRUE(camera->GetBool("Intro"));
    EXPECT_FALSE(fade->GetBool("Active"));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, IntroDeviceTest,
    ::testing::Values(Device{"fast60", 60, 60, Q::high, T::high, {}, true},
                      Device{"steady36", 36, 36, Q::high, T::high, {}, true},
                      Device{"slow30", 30, 30, Q::low, T::low, {Q::medium, Q::low}, false},
                      Device{"recovers38", 30, 38, Q::medium, T::low, {Q::medium}, true},
                      Device{"recovers45", 30, 45, Q::medium, T::high, {Q::medium}, true}),
    [](const ::testing::TestParamInfo<Device>& i) { return std::string(i.param.name); });

TEST_F(IntroQualityCheckerTest, NothingIsMeasuredDuringTheStartDelay) {
    Start(Q::high, T::high);
    Run(2.9f, 1.0f / 10);
    EXPECT_EQ(checker->frames, 0);
    EXPECT_TRUE(fade->GetBool("Active"));
    EXPECT_FALSE(camera->GetBool("Intro"));
    EXPECT_TRUE(qualityEvents.empty());
}

TEST_F(IntroQualityCheckerTest, ALowShaderLevelGoesToLowAtOnceAndStillPlaysTheIntro) {
    engine::SystemInfo::graphicsShaderLevel = 20;
    Start(Q::high, T::high);
    EXPECT_EQ(gm->GetCurrentQualitySetting(), Q::low);
    EXPECT_EQ(gm->GetCurrentFrameRateTarget(), T::low);
    EXPECT_TRUE(checker->isDone);
    Run(4, 1.0f / 20);
    EXPECT_EQ(checker->frames, 0);
    EXPECT_EQ(checker->checks, 0);
    EXPECT_EQ(qualityEvents, std::vector<Q>{Q::low});
    // The intro visuals start after the delay all the same.
    EXPECT_TRUE(camera->GetBool("Intro"));
    EXPECT_FALSE(fade->GetBool("Active"));
}

TEST_F(IntroQualityCheckerTest, TheIntroEndPushesTheMenuAndRemembersTheIntroExactlyThen) {
    Start(Q::high, T::high, 8);
    const float frame = 1.0f / 60;
    int menuFrame = -1, seenFrame = -1;
    for (int i = 0; i < 60 * 10; ++i) {
        Frame(frame);
        if (menuFrame < 0 && ui->GetCurrentMenuID() == "MENU_MAINMENU") menuFrame = i;
        if (seenFrame < 0 && gm->playerStats->hasSeenIntro()) seenFrame = i;
        // The fade to the menu starts one second before the end.
        if (i == 60 * 7 + 10) {
            EXPECT_TRUE(fade->GetBool("Active"));
        }
    }
    EXPECT_EQ(menuFrame, seenFrame);
    // Frame i ends at (i + 1) / 60 s: the first at or past 8 s.
    EXPECT_NEAR(menuFrame, 479, 1);
    EXPECT_FALSE(checker);
    EXPECT_FALSE(dots);
    EXPECT_FALSE(gm->IsWatchingIntro());
    EXPECT_EQ(gameplay->GetGameplayState(), GameplayState::waiting);
    EXPECT_FALSE(engine::SceneManager::GetSceneByName("Level_Intro").isLoaded());
    EXPECT_EQ(std::get<int>(prefs.values.at("playerSettings_hasSeenIntro")), 1);
}

TEST_F(IntroQualityCheckerTest, AnAnimationEventEndsTheIntroOnce) {
    Start(Q::high, T::high, 0);
    Run(1, 1.0f / 60);
    EXPECT_EQ(ui->GetCurrentMenuID(), "");
    EXPECT_FALSE(gm->playerStats->hasSeenIntro());
    ASSERT_TRUE(engine::Registry::Invoke(checker.get(), "Finished"));
    EXPECT_TRUE(gm->playerStats->hasSeenIntro());
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_MAINMENU");
    Frame(1.0f / 60);
    EXPECT_FALSE(checker);
}

TEST_F(IntroQualityCheckerTest, ASeenIntroRemovesTheCheckWithoutMeasuring) {
    prefs.values["playerSettings_hasSeenIntro"] = 1;
    Start(Q::high, T::high);
    Frame(1.0f / 10);
    EXPECT_FALSE(checker);
    EXPECT_FALSE(dots);
    EXPECT_TRUE(qualityEvents.empty());
}

} // namespace
