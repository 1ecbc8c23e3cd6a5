#pragma once
#include <string>

#include "engine/core/Event.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "game/frame/Manager.h"
#include "game/run/Level.h"

// Holds the playing level. Minimal for now (level scene tracking, run subscriptions, pause):
// the level runtime task adds the tween, player, field of view, music and resets.
class LevelManager : public Manager {
public:
    static inline LevelManager* Instance = nullptr;

    engine::Ref<Level> loadedLevel;
    engine::Scene loadedLevelScene;
    bool isPlaying = false;
    bool isPaused = false;

    void Initialize() override;
    void OnDestroy() override;

    // Loads the level scene additively unless it is the one already held.
    void CheckLoadedLevel(const std::string& level);
    void LevelLoaded(engine::Scene level, engine::LoadSceneMode loadMode);
    void UnloadCurrentLevel();
    Level* GetLoadedLevel() const { return loadedLevel.get(); }

    void StartLevel();
    void RestartLevel();
    void GameOver();
    void SaveCheckpoint(float percentage);

    void PauseLevel();
    void UnPauseLevel(bool startMusic);
    bool IsPaused() const { return isPaused; }
    void SkipMusicTo(float seconds);
    void ResetToCheckpoint();

    const char* TypeName() const override { return "LevelManager"; }

private:
    bool m_subscribed = false;
    engine::Event<>::Token m_startToken = 0, m_restartToken = 0, m_gameOverToken = 0;
    engine::Event<float>::Token m_checkpointToken = 0;
    engine::Event<engine::Scene, engine::LoadSceneMode>::Token m_loadedToken = 0;
};
