#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class Collider;
} // namespace engine

// A checkpoint in a level scene: records that the player passed it.
class Checkpoint : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator; // bool parameter "Active"
    int checkpointIndex = 1;                // 1 for the level's first
    float percentage = 0;                   // fraction of the level, computed before the first frame

    void Start() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void Restart();

};
