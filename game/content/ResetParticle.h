#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class ParticleSystem;
}
class PoolObject;

// Hands a pooled particle effect back to its pool once its system has stopped.
class ResetParticle : public engine::Behaviour {
public:
    engine::Ref<engine::ParticleSystem> particle;
    engine::Ref<PoolObject> poolObject;

    void Awake() override;
    void Update() override;

};
