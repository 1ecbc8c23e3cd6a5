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
#include "platform/fake/FakeAnalytics.h"
#include "platform/AudioPlayer.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakeGameService.h"
#include "platform/fake/FakeLocalization.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakePrefs.h"
#include "platform/fake/FakeWebLinks.h"

namespace bench {

// Plays nothing and keeps no names: the fake that records every call would count its own
// record-keeping among the game's allocations.
class QuietAudioPlayer : public IAudioPlayer {
public:
    long plays = 0;
    float masterVolume = 1;
    void PlaySound(const std::string&) override { ++plays; }
    void PlaySound(const std::string&, const engine::Transform*) override { ++plays; }
    void StopAllOfSound(const std::string&) override {}
    void StopPlaylist() override {}
    void SetMasterVolume(float volume) override { masterVolume = volume; }
    float GetMasterVolume() const override { return masterVolume; }
};

// Loads firstScene on construction (the first frame runs it); seenIntro false leaves the
// first-start intro to be requested instead of the main menu.
struct World {
    FakePrefs prefs;
    FakeCloudStore cloud;
    FakeLocalization localization;
    FakeAnalytics analytics;
    QuietAudioPlayer audio;
    FakeNotifications notifications;
    FakeGameService gameService;
    FakeWebLinks webLinks;

    explicit World(bool seenIntro = true, const char* firstScene = "Startup") {
        Reset();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        if (seenIntro) prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        Platform::prefs = &prefs;
        Platform::cloud = &cloud;
        Platform::localization = &localization;
        Platform::analytics = &analytics;
        Platform::audio = &audio;
        Platform::notifications = &notifications;
        Platform::gameService = &gameService;
        Platform::webLinks = &webLinks;
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
        engine::SceneManager::LoadSceneAsync(firstScene);
    }
    ~World() {
        Reset();
        Platform::prefs = nullptr;
        Platform::cloud = nullptr;
        Platform::localization = nullptr;
        Platform::analytics = nullptr;
        Platform::audio = nullptr;
        Platform::notifications = nullptr;
        Platform::gameService = nullptr;
        Platform::webLinks = nullptr;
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
