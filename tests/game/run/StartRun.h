#pragma once
// Shared by the tests and the benchmarks that play a level from the start-up scene.
#include <cstddef>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/Vector2.h"
#include "engine/input/Input.h"
#include "game/frame/GameManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/GameplayState.h"
#include "game/run/LevelManager.h"
#include "game/ui/UIManager.h"

// Brings the game from the start-up scene to a started run of `level` (1-based) as the main
// menu's Play does (the level is selected and loaded, the in-game menu moves in), then a finger
// swipes up over the in-game menu, which starts the run. Empty when the run started, else what
// went wrong.
inline std::string StartRunFromMenu(int level) {
    using engine::Application;
    bool requested = false;
    for (int i = 0, seen = 0; i < 600 && !requested; ++i) {
        Application::RunFrame();
        GameManager* gm = GameManager::Instance;
        if (!gm || !UIManager::Instance || !LevelManager::Instance || !GameplayManager::Instance ||
            level < 1 || gm->GetLevels().size() < static_cast<std::size_t>(level))
            continue;
        // Once the managers have started, and not while the start-up menu moves in: a request
        // then would wait for a move out that never comes.
        if (seen++ < 1 || UIManager::Instance->IsAnyMenuInTransition()) continue;
        gm->SelectLevel(&gm->GetLevels()[static_cast<std::size_t>(level - 1)], true);
        UIManager::Instance->PushIn("MENU_INGAME");
        requested = true;
    }
    if (!requested) return "the game did not reach the main menu with level " + std::to_string(level);
    const std::string name = GameManager::LevelSceneName(level - 1);
    bool loaded = false;
    for (int i = 0; i < 600 && !loaded; ++i) {
        Application::RunFrame();
        LevelManager* lm = LevelManager::Instance;
        GameplayManager* gp = GameplayManager::Instance;
        loaded = lm && lm->GetLoadedLevel() && lm->loadedLevelScene.name() == name && gp &&
                 gp->GetGameplayState() == GameplayState::waiting;
    }
    if (!loaded) return name + " did not load";
    const engine::Vector2 from(540, 500);
    // The in-game menu listens only once its intro animation has played; swipe until it starts.
    for (int attempt = 0; attempt < 60; ++attempt) {
        engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, from);
        Application::RunFrame();
        for (float dy : {100.0f, 250.0f}) {
            engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, from + engine::Vector2(0, dy));
            Application::RunFrame();
        }
        engine::Input::PushTouch(engine::InputEventType::TouchUp, 0, from + engine::Vector2(0, 300));
        Application::RunFrame();
        if (GameplayManager::Instance->GetGameplayState() == GameplayState::playing) return "";
        for (int i = 0; i < 5; ++i) Application::RunFrame();
    }
    return std::string("the swipe up did not start the run of ") + name + " (state " +
           GameplayStateName(GameplayManager::Instance->GetGameplayState()) + ")";
}
