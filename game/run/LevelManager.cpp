#include "game/run/LevelManager.h"

#include <vector>

#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/run/GameplayManager.h"

void LevelManager::Initialize() {
    Instance = this;
    if (GameplayManager* gm = GameplayManager::Instance) {
        m_startToken = gm->StartLevel.Subscribe([this] { StartLevel(); });
        m_restartToken = gm->RestartLevel.Subscribe([this] { RestartLevel(); });
        m_gameOverToken = gm->GameOver.Subscribe([this] { GameOver(); });
        m_checkpointToken = gm->ReachedCheckpoint.Subscribe([this](float p) { SaveCheckpoint(p); });
        m_subscribed = true;
    }
    // The scene events outlive any one scene: reach this manager through a weak handle.
    engine::Ref<LevelManager> self(this);
    m_loadedToken = engine::SceneManager::sceneLoaded().Subscribe([self](engine::Scene s, engine::LoadSceneMode m) {
        if (self) self->LevelLoaded(s, m);
    });
}

void LevelManager::OnDestroy() {
    engine::SceneManager::sceneLoaded().Unsubscribe(m_loadedToken);
    if (m_subscribed && GameplayManager::Instance) {
        GameplayManager* gm = GameplayManager::Instance;
        gm->StartLevel.Unsubscribe(m_startToken);
        gm->RestartLevel.Unsubscribe(m_restartToken);
        gm->GameOver.Unsubscribe(m_gameOverToken);
        gm->ReachedCheckpoint.Unsubscribe(m_checkpointToken);
    }
    m_subscribed = false;
}

void LevelManager::CheckLoadedLevel(const std::string& level) {
    if (loadedLevel && loadedLevelScene.isLoaded() && loadedLevelScene.name() == level) return;
    engine::SceneManager::LoadSceneAsync(level, engine::LoadSceneMode::Additive);
}

void LevelManager::LevelLoaded(engine::Scene level, engine::LoadSceneMode /*loadMode*/) {
    if (level.name().find("Level_") == std::string::npos) return;
    UnloadCurrentLevel();
    loadedLevelScene = level;
    std::vector<engine::GameObject*> roots;
    level.GetRootGameObjects(roots);
    loadedLevel = roots.empty() ? nullptr : roots.front()->GetComponent<Level>();
}

void LevelManager::UnloadCurrentLevel() {
    if (loadedLevel && loadedLevelScene.isLoaded()) engine::SceneManager::UnloadSceneAsync(loadedLevelScene);
    loadedLevel = nullptr;
}

void LevelManager::StartLevel() { isPlaying = true; }

void LevelManager::RestartLevel() {
    isPaused = false;
    isPlaying = false;
}

void LevelManager::GameOver() { isPlaying = false; }

void LevelManager::SaveCheckpoint(float /*percentage*/) {}

void LevelManager::PauseLevel() {
    engine::Time::timeScale = 0;
    isPaused = true;
}

void LevelManager::UnPauseLevel(bool /*startMusic*/) {
    engine::Time::timeScale = 1;
    isPaused = false;
}

// The level's music arrives with the level runtime; until then there is no position to move.
void LevelManager::SkipMusicTo(float /*seconds*/) {}

void LevelManager::ResetToCheckpoint() { isPlaying = true; }

ENGINE_COMPONENT(LevelManager) { type.Base<Manager>(); }
