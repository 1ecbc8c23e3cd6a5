#pragma once
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class ParticleSystem;
class Rigidbody;
class Transform;
} // namespace engine

// The component on every pooled template: remembers the pool root it belongs under and the
// pose it had there, and puts its copy back (inactive, hence idle) on Restart.
class PoolObject : public engine::Behaviour {
public:
    engine::Ref<engine::Rigidbody> objectRigidbody;
    engine::Ref<engine::ParticleSystem> objectParticleSystem;
    engine::Ref<engine::Transform> objectRoot;
    engine::Quaternion startRot;
    engine::Vector3 startScale = engine::Vector3::one();

    // Once per copy, right after it has been parented to its pool root.
    virtual void Setup();
    // Back under objectRoot with the set-up rotation and scale, inactive. Nothing happens
    // before Setup has run.
    virtual void Restart();

};
