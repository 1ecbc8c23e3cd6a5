#pragma once
// LevelObject_Collectable: a diamond or a crown the player picks up by running through its
// trigger; counted once per run. Animator: bool "InPlace", trigger "Collected", state
// "Waiting". Prefabs "prefabs/LevelObject_Collectable" (diamond) and
// "prefabs/LevelObject_Collectable_Crown".
// Chart parameters: type ("diamond" | "crown"), set in an instance's overrides
// (".:LevelObject_Collectable": {"type": "crown"}) since "type" in a component entry names the
// component; the crown prefab does exactly that.
#include <vector>

#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine {
class Animator;
class ParticleSystem;
} // namespace engine

class LevelObject_Collectable : public LevelObject {
public:
    enum class Type : int { diamond = 0, crown = 1 };

    Type type = Type::diamond;
    engine::Ref<engine::Animator> collectableAnimator;
    std::vector<engine::Ref<engine::ParticleSystem>> particles;
    bool collected = false;

    void ObjectInPlace() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void Restart() override;
};
