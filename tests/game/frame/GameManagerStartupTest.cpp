#include <gtest/gtest.h>

#include <string>

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/TestAnimator.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/IntroQualityChecker.h"
#include "game/run/GameplayManager.h"
#include "game/ui/UIManager.h"
#include "game/StandInScenes.h"

namespace {

// The start-up scene's pieces that GameManager.Startup reaches: the managers, the player rig's
// camera offset with the intro check, and the intro decoration.
class GameManagerStartupTest : public PersistenceFixture {
protected:
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
    GameplayManager* gameplay = nullptr;
    IntroQualityChecker* checker = nullptr;
    engine::Ref<engine::GameObject> dots, trails, offset;
    engine::Animator* camera = nullptr;
    engine::Animator* fade = nullptr;
    StandInScenes standIns;

    void SetUp() override {
        PersistenceFixture::SetUp();
        for (const char* name : {"Level_Intro", "Background_01", "Background_ComingSoon"}) standIns.Add(name);
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));

        auto* cm = engine::GameObject::Create("CloudManager")->AddComponent<CloudManager>();
        cm->Initialize();
        gameplay = engine::GameObject::Create("GameplayManager")->AddComponent<GameplayManager>();
        GameplayManager::Instance = gameplay;
        ui = engine::GameObject::Create("UIManager")->AddComponent<UIManager>();
        ui->Initialize();

        engine::Transform* parent = engine::GameObject::Create("Gameplay")->transform();
        for (const char* name : {"PlayerRoot", "FollowRoot", "Player", "CameraOffset"}) {
            auto* go = engine::GameObject::Create(name);
            go->transform()->SetParent(parent, false);
            parent = go->transform();
        }
        offset = parent->gameObject();
        checker = offset->AddComponent<IntroQualityChecker>();
        checker->calculationTime = 2.5f;
        dots = engine::GameObject::Create("IntroDots");
        trails = engine::GameObject::Create("IntroTrails");
        checker->introDots = dots.get();
        checker->introTrails = trails.get();
        camera = MakeTestAnimator("Camera", R"({"parameters": [{"name": "Intro", "type": "bool", "default": true}],
            "layers": [{"name": "Base", "defaultState": "Intro", "states": [{"name": "Intro"}, {"name": "Main Menu"}]}]})");
        fade = MakeTestAnimator("Fade", R"({"parameters": [{"name": "Active", "type": "bool", "default": false}],
            "layers": [{"name": "Base", "defaultState": "Out", "states": [{"name": "Out"}, {"name": "In"}]}]})");
        checker->animator = camera;
        checker->fadeAnimator = fade;

        auto* go = engine::GameObject::Create("GameManager");
        go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        gm->levels.resize(2);
        gm->levels[0].levelId = "LEVEL1";
        gm->levels[0].hasBackground = true;
        gm->levels[1].levelId = "LEVEL2";
    }
    void TearDown() override {
        GameManager::Instance = nullptr;
        CloudManager::Instance = nullptr;
        GameplayManager::Instance = nullptr;
        UIManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        PersistenceFixture::TearDown();
    }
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
    prefs.values["playerSettings_hasSeenIntro"] = 1;
    gm->Initialize();
    gm->Startup();
    Frames();
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_MAINMENU");
    EXPECT_FALSE(gm->IsWatchingIntro());
    EXPECT_FALSE(Loaded("Level_Intro"));
    EXPECT_EQ(offset->GetComponent<IntroQualityChecker>(), nullptr);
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
    EXPECT_FLOAT_EQ(checker->calculateTimer, 2.5f);
    EXPECT_EQ(gameplay->GetGameplayState(), GameplayState::intro);
    EXPECT_TRUE(fade->GetBool("Active"));
    EXPECT_TRUE(dots);

    checker->Finished();
    Frames();
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_MAINMENU");
    EXPECT_FALSE(Loaded("Level_Intro"));
    EXPECT_FALSE(gm->IsWatchingIntro());
    EXPECT_EQ(std::get<int>(prefs.values.at("playerSettings_hasSeenIntro")), 1);
    EXPECT_EQ(gameplay->GetGameplayState(), GameplayState::waiting);
    EXPECT_FALSE(camera->GetBool("Intro"));
    EXPECT_FALSE(fade->GetBool("Active"));
    EXPECT_EQ(offset->GetComponent<IntroQualityChecker>(), nullptr);
    EXPECT_FALSE(dots);
}

TEST_F(GameManagerStartupTest, AMissingPlayerRigIsLoggedNotFatal) {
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
    EXPECT_EQ(bare->playerStats->sessions(), 1);
    EXPECT_TRUE(Logged("no PlayerStats"));
}

} // namespace
