#pragma once
#include "engine/scene/Object.h"
#include "game/run/Level.h"

namespace engine {
class Transform;
}

// Root of the first-start intro scene: a level whose objects fly in around a camera moved by
// an animation, tweened here every frame on the engine's frame time.
class LevelIntro : public Level {
public:
    engine::Ref<engine::Transform> player; // the animated camera rig
    float startTween = 0;                  // seconds, capped at 0.25
    int startUpdateIndex = 0;

    void Start() override;
    void Update() override;
    void UpdateTiles();

};
