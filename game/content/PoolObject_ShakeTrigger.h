#pragma once
#include "game/content/PoolObject.h"

namespace engine {
class SphereCollider;
}

// A pooled sphere trigger tagged "ShakeTrigger": the player's camera shakes inside it.
class PoolObject_ShakeTrigger : public PoolObject {
public:
    float radius = 1;
    engine::Ref<engine::SphereCollider> sphereCollider;

    void Setup() override;

};
