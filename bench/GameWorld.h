#pragma once
// The game on the headless loop with fake platform kinds, as the benchmarks that play it share.
#include <cstdio>
#include <memory>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/BeatManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/ui/UIManager.h"
#include "platform/Platform.h"
#include "platform/AudioPlayer.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/QuietAudioPlayer.h"

namespace bench {

// Loads firstScene on construction (the first frame runs it); seenIntro false leaves the
// first-start intro to be requested instead of the main menu.
struct World {
    FakePlatform fakes;
    QuietAudioPlayer quietAudio; // in place of the recording fake

    explicit World(bool seenIntro = true, const char* firstScene = "Startup") {
        Reset();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        if (seenIntro) fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        Platform::audio = &quietAudio;
        // As the headless binary runs: no one listens, so nothing is mixed or decoded.
        engine::Audio::SetUnheard(true);
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
        engine::SceneManager::LoadSceneAsync(firstScene);
    }
    ~World() {
        Reset();
        engine::Audio::SetUnheard(false);
        engine::Log::SetSink(nullptr);
    }
    static void Reset() {
        engine::Application::Shutdown();
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        GameplayManager::Instance = nullptr;
        LevelManager::Instance = nullptr;
        BeatManager::Instance = nullptr;
        DebugManager::Instance = nullptr;
        GameManager::Instance = nullptr;
    }
};

// Brings the game from the start-up scene to a started run of the level as the main menu's Play
// does (the level is selected and loaded, the in-game menu moves in), then a finger swipes up
// over the in-game menu, which starts the run.
inline bool StartRun(int level) {
    using engine::Application;
    // One frame after the managers have started, so that the start-up menu request comes first.
    for (int i = 0, seen = 0; i < 600; ++i) {
        Application::RunFrame();
        GameManager* gm = GameManager::Instance;
        if (!gm || !UIManager::Instance || !LevelManager::Instance || !GameplayManager::Instance || gm->GetLevels().empty()) continue;
        if (seen++ < 1) continue;
        // A request while the start-up menu moves in would wait for a move out that never comes.
        if (UIManager::Instance->IsAnyMenuInTransition()) continue;
        gm->SelectLevel(&gm->GetLevels()[static_cast<std::size_t>(level - 1)], true);
        UIManager::Instance->PushIn("MENU_INGAME");
        break;
    }
    const std::string name = GameManager::LevelSceneName(level - 1);
    bool loaded = false;
    for (int i = 0; i < 600 && !loaded; ++i) {
        Application::RunFrame();
        LevelManager* lm = LevelManager::Instance;
        GameplayManager* gp = GameplayManager::Instance;
        loaded = lm && lm->GetLoadedLevel() && lm->loadedLevelScene.name() == name && gp &&
                 gp->GetGameplayState() == GameplayState::waiting;
    }
    if (!loaded) {
        std::fprintf(stderr, "bench: %s did not load\n", name.c_str());
        return false;
    }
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
        if (GameplayManager::Instance->GetGameplayState() == GameplayState::playing) return true;
        for (int i = 0; i < 5; ++i) Application::RunFrame();
    }
    std::fprintf(stderr, "bench: the swipe up did not start the run (state %s)\n",
                 GameplayStateName(GameplayManager::Instance->GetGameplayState()));
    return false;
}

} // namespace bench
