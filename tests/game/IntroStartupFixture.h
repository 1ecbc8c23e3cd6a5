#pragma once
#include <string>

#include "engine/animation/Animator.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/StandInScenes.h"
#include "game/TestAnimator.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/IntroQualityChecker.h"
#include "game/run/GameplayManager.h"
#include "game/ui/UIManager.h"

// The start-up pieces a first start reaches, built by hand: the managers, the player rig's
// camera offset with the intro check and its two animators, the intro dots and the catalogue.
class IntroStartupFixture : public PersistenceFixture {
protected:
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
    GameplayManager* gameplay = nullptr;
    engine::Ref<IntroQualityChecker> checker;
    engine::Ref<engine::GameObject> dots, offset;
    engine::Animator* camera = nullptr;
    engine::Animator* fade = nullptr;
    StandInScenes standIns;

    void SetUp() override {
        PersistenceFixture::SetUp();
        for (const char* name : {"Level_Intro", "Background_01", "Background_ComingSoon"}) standIns.Add(name);
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
    }
    void TearDown() override {
        // Cleared before the scene runtime is reset, so nothing that runs during or after the
        // reset can reach a manager through a stale Instance.
        GameManager::Instance = nullptr;
        CloudManager::Instance = nullptr;
        GameplayManager::Instance = nullptr;
        UIManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        PersistenceFixture::TearDown();
    }

    // `cameraInIntro`: the camera animator's "Intro" starts true. `levels` catalogue entries
    // "LEVEL1".., the first with a background. GameManager is made but not initialised.
    void BuildStartup(bool cameraInIntro, int levels) {
        engine::GameObject::Create("CloudManager")->AddComponent<CloudManager>()->Initialize();
        gameplay = engine::GameObject::Create("GameplayManager")->AddComponent<GameplayManager>();
        // Set by hand because this manager gets no Initialize call here, unlike the cloud and UI
        // managers.
        GameplayManager::Instance = gameplay;
        ui = engine::GameObject::Create("UIManager")->AddComponent<UIManager>();
        ui->Initialize();

        // Each pass hangs the new object under the previous one, giving
        // Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset. After the loop `parent` is the last
        // of them, CameraOffset.
        engine::Transform* parent = engine::GameObject::Create("Gameplay")->transform();
        for (const char* name : {"PlayerRoot", "FollowRoot", "Player", "CameraOffset"}) {
            auto* go = engine::GameObject::Create(name);
            go->transform()->SetParent(parent, false);
            parent = go->transform();
        }
        offset = parent->gameObject();
        checker = offset->AddComponent<IntroQualityChecker>();
        dots = engine::GameObject::Create("IntroDots");
        checker->introDots = dots.get();
        // Only the parameter's default follows `cameraInIntro`; the layer starts in state "Intro"
        // either way.
        const std::string cameraController =
            std::string(R"({"parameters": [{"name": "Intro", "type": "bool", "default": )") + (cameraInIntro ? "true" : "false") +
            R"(}], "layers": [{"name": "Base", "defaultState": "Intro", "states": [{"name": "Intro"}, {"name": "Main Menu"}]}]})";
        camera = MakeTestAnimator("Camera", cameraController.c_str());
        fade = MakeTestAnimator("Fade", R"({"parameters": [{"name": "Active", "type": "bool", "default": false}],
            "layers": [{"name": "Base", "defaultState": "Out", "states": [{"name": "Out"}, {"name": "In"}]}]})");
        checker->animator = camera;
        checker->fadeAnimator = fade;

        auto* go = engine::GameObject::Create("GameManager");
        go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        // `levels` must not be negative, as the cast would turn it into a huge size. With 3 the
        // ids are LEVEL1 to LEVEL3 at indexes 0 to 2; with 0 the catalogue stays empty, hence the
        // check before levels[0].
        gm->levels.resize(static_cast<std::size_t>(levels));
        for (int i = 0; i < levels; ++i) gm->levels[static_cast<std::size_t>(i)].levelId = "LEVEL" + std::to_string(i + 1);
        if (levels > 0) gm->levels[0].hasBackground = true;
    }
};
