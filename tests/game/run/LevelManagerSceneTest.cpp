/*
 * Drives LevelManager through scene loading, with registered builders supplying the scenes and
 * logging each build in g_loads, so a fresh load can be told from a reused one. The fixture resets
 * the scene runtime, the clock and the manager slots before and after each test, because they are
 * static state that would leak into the next one. Level changes are requested first and checked
 * after Frames has pumped the pending operations.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../frame/ManagerSlots.h"

#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"

using engine::GameObject;

namespace {

std::vector<std::string> g_loads; // builders outlive any one fixture

class LevelManagerSceneTest : public ::testing::Test {
protected:
    LevelManager* lm = nullptr;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        g_loads.clear();
        ClearManagerSlots();
        for (const char* name : {"Level_01", "Level_02", "Background_01"}) {
            engine::SceneManager::RegisterSceneBuilder(name, [name](engine::Scene s) {
                g_loads.push_back(name);
                GameObject::Create("Root", s)->AddComponent<Level>()->length = 12;
            });
        }
        // Startup is active before the managers are created, so they do not sit in a level scene
        // that is later unloaded.
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
        GameObject* managers = GameObject::Create("Managers");
        managers->AddComponent<GameplayManager>()->Initialize();
        lm = managers->AddComponent<LevelManager>();
        lm->Initialize();
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        // Registering nullptr replaces the builders, which log into this file's g_loads.
        for (const char* name : {"Level_01", "Level_02", "Background_01"})
            engine::SceneManager::RegisterSceneBuilder(name, nullptr);
        ClearManagerSlots();
        engine::Time::Reset();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine::SceneRuntime::ProcessPendingOperations();
            engine::SceneRuntime::Update();
            engine::SceneRuntime::EndOfFrame();
        }
    }
};

TEST_F(LevelManagerSceneTest, HoldsOneLevelSceneAtATime) {
    lm->CheckLoadedLevel("Level_01");
    Frames(3);
    ASSERT_NE(lm->GetLoadedLevel(), nullptr);
    EXPECT_EQ(lm->loadedLevelScene.name(), "Level_01");

    lm->CheckLoadedLevel("Level_01");
    Frames(3);
    EXPECT_EQ(g_loads, std::vector<std::string>{"Level_01"});

    // The background scene carries a Level component too, so having one is not enough to be taken
    // over.
    engine::SceneManager::LoadSceneAsync("Background_01", engine::LoadSceneMode::Additive);
    Frames(3);
    EXPECT_EQ(lm->loadedLevelScene.name(), "Level_01") << "only level scenes are taken over";

    lm->CheckLoadedLevel("Level_02");
    Frames(3);
    EXPECT_EQ(lm->loadedLevelScene.name(), "Level_02");
    EXPECT_FALSE(engine::SceneManager::GetSceneByName("Level_01").isLoaded());
    EXPECT_TRUE(engine::SceneManager::GetSceneByName("Level_02").isLoaded());
    EXPECT_EQ(lm->GetLoadedLevel()->gameObject()->scene(), lm->loadedLevelScene);
}

// No level is loaded here, so pausing has to work without one.
TEST_F(LevelManagerSceneTest, PauseFreezesGameTime) {
    lm->PauseLevel();
    EXPECT_EQ(engine::Time::timeScale, 0.0f);
    EXPECT_TRUE(lm->IsPaused());
    lm->UnPauseLevel(false);
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_FALSE(lm->IsPaused());
}

} // namespace
