#pragma once
// LevelObject_Breakable: a wall that breaks apart when an obstacle (a cannon shot, a hammer)
// enters its trigger. Animator: trigger "Break", state "Waiting".
// Prefab "prefabs/LevelObject_Breakable".
// Chart parameters: none beyond the base.
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine {
class Animator;
class Collider;
} // namespace engine

class LevelObject_Breakable : public LevelObject {
public:
    engine::Ref<engine::Collider> breakCollider;
    engine::Ref<engine::Animator> breakAnimator;

    void OnTriggerEnter(engine::Collider* other) override;
    void Restart() override;
};
