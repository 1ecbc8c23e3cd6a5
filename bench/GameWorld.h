#pragma once
// The game on the headless loop with fake platform kinds, as the benchmarks that play it share.
#include <memory>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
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
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
        engine::SceneManager::LoadSceneAsync(firstScene);
    }
    ~World() {
        Reset();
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

} // namespace bench
