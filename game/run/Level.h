#pragma once
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
class Transform;
} // namespace engine

class Checkpoint;
class LevelDecore;
class LevelObject;

// Root component of a level scene: its content and its musical and visual parameters. It
// plays its own music on the run's events.
class Level : public engine::Behaviour {
public:
    int tweenInBeat = 8;     // look-ahead of the tween, tiles
    float levelBPM = 160;
    float levelFOV = 90;
    std::vector<engine::Ref<LevelObject>> levelObjects; // sorted along the run
    std::vector<engine::Ref<LevelDecore>> levelDecore;
    std::vector<engine::Ref<Checkpoint>> checkpoints;
    std::vector<engine::Ref<engine::Transform>> rotateRoots;
    engine::Ref<engine::AudioSource> music;
    int length = 0; // tiles (= beats)

    void Awake() override;
    void OnDestroy() override;

    void StartLevel();
    void PlayMusic();
    void PauseMusic();
    void UnPauseMusic();
    void PlayerDied();


private:
    bool m_subscribed = false;
    engine::Event<>::Token m_startToken = 0, m_diedToken = 0;
};
