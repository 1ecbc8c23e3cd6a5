#pragma once
// The game on the headless loop with fake platform kinds, as the benchmarks that play it share.
#include <cstdio>
#include <memory>
#include <string>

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
#include "tests/game/run/StartRun.h"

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

// StartRunFromMenu, its trouble told on stderr.
inline bool StartRun(int level) {
    const std::string trouble = StartRunFromMenu(level);
    if (!trouble.empty()) std::fprintf(stderr, "bench: %s\n", trouble.c_str());
    return trouble.empty();
}

} // namespace bench
