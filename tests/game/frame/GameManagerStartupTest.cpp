/*
 * Runs GameManager's Initialize and Startup against a built set of start-up objects and follows
 * both ways out: straight to the main menu when the intro was seen, or through the intro level
 * first. The stored hasSeenIntro value decides which way is taken. Scene changes are queued, so
 * tests call Frames before they look at the result. Two further tests cover a missing player rig
 * and a missing PlayerStats.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/IntroStartupFixture.h"

namespace {

// The start-up scene's pieces that GameManager.Startup reaches: the managers, the player rig's
// camera offset with the intro check, and the intro decoration.
class GameManagerStartupTest : public IntroStartupFixture {
protected:
    engine::Ref<engine::GameObject> trails;

    // The checker exists once BuildStartup has run, so its time and trails are set after that
    // call.
    void SetUp() override {
        IntroStartupFixture::SetUp();
        BuildStartup(true, 2);
        checker->calculationTime = 2.5f;
        trails = engine::GameObject::Create("IntroTrails");
        checker->introTrails = trails.get();
    }
    // One pass carries out queued scene operations, ticks the menu and ends the frame. Three
    // passes give work queued by one frame time to finish in the next.
    void Frames(int n = 3) {
        for (int i = 0; i < n; ++i) {
            engine::SceneRuntime::ProcessPendingOperations();
            ui->Tick();
            engine::SceneRuntime::EndOfFrame();
        }
    }
    bool Loaded(const std::string& name) { return engine::SceneManager::GetSceneByName(name).isLoaded(); }
};

TEST_F(GameManagerStartupTest, SeenIntroGoesStraightToTheMainMenuAndRemovesTheCheck) {
    // Has to be stored before Initialize, which reads the player's records.
    prefs.values["playerSettings_hasSeenIntro"] = 1;
    gm->Initialize();
    gm->Startup();
    Frames();
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_MAINMENU");
    EXPECT_FALSE(gm->IsWatchingIntro());
    EXPECT_FALSE(Loaded("Level_Intro"));
    EXPECT_EQ(offset->GetComponent<IntroQualityChecker>(), nullptr);
    // These references test false once their objects are destroyed, so the intro decoration must
    // be gone and not merely hidden.
    EXPECT_FALSE(dots);
    EXPECT_FALSE(trails);
}

TEST_F(GameManagerStartupTest, FirstStartPlaysTheIntroThenItsEndShowsTheMenuAndRemembersIt) {
    gm->Initialize();
    gm->Startup();
    Frames();
    EXPECT_TRUE(gm->IsWatchingIntro());
    EXPECT_TRUE(Loaded("Level_Intro"));
    EXPECT_TRUE(Loaded("Background_01"));
    EXPECT_EQ(ui->GetCurrentMenuID(), "");
    EXPECT_TRUE(checker->runTest);
    EXPECT_FLOAT_EQ(checker->startTimer, 3);
    // The countdown starts from the 2.5 given to calculationTime in SetUp.
    EXPECT_FLOAT_EQ(checker->calculateTimer, 2.5f);
    EXPECT_EQ(gameplay->GetGameplayState(), GameplayState::intro);
    EXPECT_TRUE(fade->GetBool("Active"));
    EXPECT_TRUE(dots);

    // Called directly to end the intro without running its timers down.
    checker->Finished();
    Frames();
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_MAINMENU");
    EXPECT_FALSE(Loaded("Level_Intro"));
    EXPECT_FALSE(gm->IsWatchingIntro());
    // std::get throws unless the value was stored as an int, so the stored type is checked along
    // with the value.
    EXPECT_EQ(std::get<int>(prefs.values.at("playerSettings_hasSeenIntro")), 1);
    EXPECT_EQ(gameplay->GetGameplayState(), GameplayState::waiting);
    EXPECT_FALSE(camera->GetBool("Intro"));
    EXPECT_FALSE(fade->GetBool("Active"));
    EXPECT_EQ(offset->GetComponent<IntroQualityChecker>(), nullptr);
    EXPECT_FALSE(dots);
}

TEST_F(GameManagerStartupTest, AMissingPlayerRigIsLoggedNotFatal) {
    // Destroying the offset object takes the intro check with it, so Startup has to cope with
    // finding none.
    engine::Object::DestroyImmediate(offset.get());
    gm->Initialize();
    EXPECT_NO_FATAL_FAILURE(gm->Startup());
    EXPECT_TRUE(Logged("IntroQualityChecker"));
}

TEST_F(GameManagerStartupTest, AGameManagerWithoutPlayerStatsGetsOne) {
    auto* go = engine::GameObject::Create("Bare");
    auto* bare = go->AddComponent<GameManager>();
    bare->Initialize();
    ASSERT_NE(bare->playerStats, nullptr);
    // A count of 1 shows that the added PlayerStats also went through loading, which counts the
    // session.
    EXPECT_EQ(bare->playerStats->sessions(), 1);
    EXPECT_TRUE(Logged("no PlayerStats"));
}

} // namespace
