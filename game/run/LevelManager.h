#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Event.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "game/frame/Manager.h"
#include "game/run/Level.h"

namespace engine {
class Animator;
class Camera;
class Collider;
class Material;
class Transform;
} // namespace engine

class Background;
class Glare;
class Player;

// Holds the playing level: takes over a level scene when it loads, and while a run is in
// progress turns the world, moves the player and tweens the level objects onto their tiles.
// Owns the field of view, the music position, pause, the restart and checkpoint resets and
// the presentation of a death.
class LevelManager : public Manager {
public:
    static inline LevelManager* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    ~LevelManager() override { if (Instance == this) Instance = nullptr; }

    static constexpr float kTileLength = 1.5f;
    static constexpr float kDefaultFov = 75;
    static constexpr int kDeathCastHits = 20;

    // Element 0 is the manager's own root; the loaded level's roots follow.
    std::vector<engine::Ref<engine::Transform>> rotateRoots;
    engine::Ref<Player> player;
    engine::Ref<engine::Camera> playerCamera;
    engine::Ref<engine::Camera> backgroundCamera;
    engine::Ref<Glare> glare;
    int levelObjectsLayerMask = engine::Physics::DefaultRaycastLayers;
    std::shared_ptr<engine::Material> killMaterial;
    std::shared_ptr<engine::Material> killLaserMaterial;
    std::shared_ptr<engine::Material> fadeMaterial;
    std::shared_ptr<engine::Material> fadeLaserMaterial;
    float killMaterialOffset = 0;
    float fadeMaterialOpacity = 0;
    engine::Ref<engine::Animator> killAnimator; // bool parameter and state "Active"
    engine::AnimationCurve rotateCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::Ref<Background> loadedBackground; // set by the background when it starts

    engine::Ref<Level> loadedLevel;
    engine::Scene loadedLevelScene;
    bool isPlaying = false;
    engine::Quaternion rotateTarget;
    engine::Quaternion rotateStart;
    float rotationTimer = 1;
    engine::Vector3 checkpointRotation;
    float startFov = kDefaultFov, currentFOV = kDefaultFov, targetFOV = kDefaultFov;
    float fovTimer = 0, fovDuration = 0; // unscaled seconds
    float startTween = 0;
    int startUpdateIndex = 0;
    bool isPaused = false;
    engine::RaycastHit raycastHits[kDeathCastHits];

    void Initialize() override;
    void Tick() override;
    void OnDestroy() override;

    // Loads the level scene additively unless it is the one already held.
    void CheckLoadedLevel(const std::string& level);
    void LevelLoaded(engine::Scene level, engine::LoadSceneMode loadMode);
    void ForceLoadLevel(Level* level, engine::Scene scene);
    void UnloadCurrentLevel();
    Level* GetLoadedLevel() const { return loadedLevel.get(); }

    void StartLevel();
    void RestartLevel();
    void GameOver();
    void SaveCheckpoint(float percentage);
    void ReachedEndportal();
    // 0 turns the world 90 degrees left about z, 1 right; turns add up.
    void RotateLevel(int direction);
    // Takes a rotator's direction enum (left = 0, right = 1).
    template <typename Direction> void RotateLevel(Direction direction) { RotateLevel(static_cast<int>(direction)); }

    // A template so that only the background's own code, which knows the type, stores it.
    template <typename B> void SetCurrentBackground(B* background) { loadedBackground = background; }
    Background* GetCurrentBackground() const { return loadedBackground.get(); }
    // The background's sun position, handed on to the glare.
    void SetupGlarePosition(const engine::Vector3& position);

    void PauseLevel();
    void UnPauseLevel(bool startMusic);
    bool IsPaused() const { return isPaused; }
    // `seconds` of the level's time (the music as written); at a practice tempo the stretched
    // music is put where that moment lies in it.
    void SkipMusicTo(float seconds);
    void ResetToCheckpoint();
    // How the world stands turned on `tile` of a run from the start: the turns of every rotator
    // before that tile.
    engine::Quaternion RotationAtTile(int tile) const;
    void PauseObjects();

    void PlayerWasKilledByObject(engine::Collider* col, engine::Transform* rayPoint, const engine::Vector3& playerPos);
    // The tween pass: brings each level object onto its tile one beat's travel ahead.
    void UpdateTiles();


private:
    void SetCameraFov(float fov);
    void RestartObjects();
    float PlayerZ() const;

    bool m_subscribed = false;
    engine::Event<>::Token m_startToken = 0, m_restartToken = 0, m_gameOverToken = 0;
    engine::Event<float>::Token m_checkpointToken = 0;
    engine::Event<engine::Scene, engine::LoadSceneMode>::Token m_loadedToken = 0;
};
