/*
 * Sets up the game's managers for tests of single screens and widgets, without shipped scenes or
 * real platform services. SetUp installs the fakes, the texts and the empty scenes first, then
 * creates the managers and initializes them one after another, and TearDown takes it all apart
 * again. Tests build their screens with the Make helpers, call MakeUI once those exist, and move
 * time with Step or scene loading with Settle. The loads and banners lists record what the
 * managers caused.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/Text.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/MenuMusic.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/services/GameServiceManager.h"
#include "game/services/PushManager.h"
#include "game/ui/Menu.h"
#include "game/ui/UIManager.h"
#include "game/StandInScenes.h"
#include "platform/fake/FakeAudioPlayer.h"
#include "platform/fake/FakeGameService.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakeWebLinks.h"

// The managers the screens call, on fake platform kinds, with a three-level catalogue whose
// scenes load empty. Scenes loaded during a case are recorded in `loads`.
class MenusRig : public PersistenceFixture {
protected:
    FakeAudioPlayer audio;
    FakeWebLinks links;
    FakeGameService service;
    FakeNotifications notifications;
    StandInScenes standIns;
    GameManager* gm = nullptr;
    PlayerStats* stats = nullptr;
    GameServiceManager* gsm = nullptr;
    GameplayManager* gp = nullptr;
    std::vector<std::string> loads;
    std::vector<std::string> banners;
    // Kept so that TearDown can remove the handler, which captures this fixture.
    engine::Event<engine::Scene, engine::LoadSceneMode>::Token loadToken = 0;

    void SetUp() override {
        PersistenceFixture::SetUp();
        engine::Time::Reset();
        Platform::audio = &audio;
        Platform::webLinks = &links;
        Platform::gameService = &service;
        Platform::notifications = &notifications;
        localization.languages = {"en", "de", "pt-BR", "ja"};
        localization.tables["en"] = {{"LEVEL1", "First"}, {"LEVEL2", "Second"}, {"LEVEL3", "Third"}};
        for (int i = 1; i <= 3; ++i) {
            // Scene numbers count from 1 and have two digits, while LevelSceneName takes an index
            // from 0: i = 1 adds Background_01 and the scene of level index 0. The plain leading
            // zero works only up to nine levels.
            const std::string n = "0" + std::to_string(i);
            standIns.Add("Background_" + n);
            standIns.Add(GameManager::LevelSceneName(i - 1));
        }
        standIns.Add("Background_ComingSoon");
        loadToken = engine::SceneManager::sceneLoaded().Subscribe(
            [this](engine::Scene s, engine::LoadSceneMode) { loads.push_back(s.name()); });

        engine::GameObject::Create("Cloud")->AddComponent<CloudManager>()->Initialize();
        auto* go = engine::GameObject::Create("Game");
        stats = go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        // The level list and its totals are filled in before Initialize, so the game manager
        // starts with the complete catalogue.
        gm->diamondsPerLevel = 10;
        gm->crownsPerLevel = 3;
        gm->levels.resize(3);
        for (int i = 0; i < 3; ++i) {
            gm->levels[i].levelId = "LEVEL" + std::to_string(i + 1);
            gm->levels[i].hasBackground = true;
        }
        gm->Initialize();
        engine::GameObject::Create("Music")->AddComponent<MenuMusic>()->Initialize();
        engine::GameObject::Create("Levels")->AddComponent<LevelManager>()->Initialize();
        gp = engine::GameObject::Create("Gameplay")->AddComponent<GameplayManager>();
        gp->Initialize();
        auto* push = engine::GameObject::Create("Push")->AddComponent<PushManager>();
        push->Initialize();
        gsm = engine::GameObject::Create("Services")->AddComponent<GameServiceManager>();
        // Two achievements per level, with ids counted from 1 like the level ids. Only the
        // perfect-run one sets its type; the other keeps the default. The list is complete before
        // the service manager is initialized.
        for (int i = 1; i <= 3; ++i) {
            GameServiceManager::Achievement level, perfect;
            level.id = "ACHIEVEMENT_LEVEL" + std::to_string(i);
            perfect.id = "ACHIEVEMENT_PERFECTRUN" + std::to_string(i);
            perfect.achievementType = GameServiceManager::AchievementType::PerfectLevel;
            gsm->achievements.push_back(level);
            gsm->achievements.push_back(perfect);
        }
        gsm->Initialize();
        gsm->AchievementReached.Subscribe([this](GameServiceManager::Banner b) { banners.push_back(b.title); });
    }

    // The load handler is removed first, so nothing is recorded during the teardown. The scene is
    // reset while the platform pointers are still set, so objects that go away can still reach the
    // fakes, and the base fixture comes last because it was set up first.
    void TearDown() override {
        engine::SceneManager::sceneLoaded().Unsubscribe(loadToken);
        engine::Application::Shutdown(); // forgets a quit the test's Escape asked for
        engine::Input::Reset();
        engine::Screen::ResetToDefault();
        engine::Time::Reset();
        engine::SceneRuntime::Reset();
        Platform::audio = nullptr;
        Platform::webLinks = nullptr;
        Platform::gameService = nullptr;
        Platform::notifications = nullptr;
        PersistenceFixture::TearDown();
    }

    // Finishes pending scene loads.
    void Settle(int frames = 3) {
        // Each round handles the pending operations and then ends the frame. Several rounds are
        // run so that work started in one can be finished in the next.
        for (int i = 0; i < frames; ++i) {
            engine::SceneRuntime::ProcessPendingOperations();
            engine::SceneRuntime::EndOfFrame();
        }
    }

    // The UI manager over every menu and popup made so far; it deactivates their roots.
    UIManager* MakeUI() {
        // Call this after the last MakeScreen, because Initialize works on the screens that exist
        // at that moment.
        auto* ui = engine::GameObject::Create("UI")->AddComponent<UIManager>();
        ui->Initialize();
        return ui;
    }

    // A screen with no animated elements moves in and out within the call.
    template <typename T> T* MakeScreen(const std::string& name, const std::string& id) {
        auto* screen = engine::GameObject::Create(name)->AddComponent<T>();
        // The branch is chosen at compile time, so a menu type needs no popupID and a popup type
        // no menuID. Whatever does not derive from Menu is treated as a popup.
        if constexpr (std::is_base_of_v<Menu, T>) screen->menuID = id;
        else screen->popupID = id;
        return screen;
    }

    static engine::Text* MakeText(const std::string& name, engine::GameObject* parent = nullptr) {
        auto* go = engine::GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        return go->AddComponent<engine::Text>();
    }

    // An animator with these bool and trigger parameters over a one-state controller.
    static engine::Animator* MakeAnimator(const std::string& name, std::vector<std::string> bools,
                                          std::vector<std::string> triggers = {}) {
        std::string params;
        // A comma goes in front of every entry but the first, and the trigger loop continues the
        // same string, so the list is valid even when there are no bools. Names are inserted
        // unescaped and must not contain quotes or backslashes.
        for (const auto& b : bools) params += std::string(params.empty() ? "" : ",") + R"({"name":")" + b + R"(","type":"bool"})";
        for (const auto& t : triggers)
            params += std::string(params.empty() ? "" : ",") + R"({"name":")" + t + R"(","type":"trigger"})";
        // There are no transitions that could use up a trigger, so one that was set remains
        // readable until the test resets it.
        const std::string json = R"({"parameters":[)" + params +
                                 R"(],"clips":[],"layers":[{"name":"Base","defaultState":"Waiting","states":[{"name":"Waiting"}],"transitions":[]}]})";
        auto* a = engine::GameObject::Create(name)->AddComponent<engine::Animator>();
        std::string error;
        a->runtimeAnimatorController = engine::AnimatorController::FromJsonText(json, name, &error);
        EXPECT_TRUE(a->runtimeAnimatorController) << error;
        return a;
    }

    // Only sets the clock and updates no component. The step stays in force, so calling Update
    // three times after Step(0.5f) gives a component three steps of half a second.
    static void Step(float dt) {
        engine::Time::deltaTime = dt;
        engine::Time::unscaledDeltaTime = dt;
        engine::Time::time += dt;
        engine::Time::unscaledTime += dt;
    }
};
