#pragma once
#include <string>
#include <vector>

#include "engine/core/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class ParticleSystem;
class Transform;
} // namespace engine

// Animation events play a particle system of the object, or a pooled effect, by index.
class PlayParticle : public engine::Behaviour {
public:
    struct PooledParticle {
        std::string name; // an Effect entry of the pools
        engine::Vector3 position; // world position
        engine::Ref<engine::Transform> parent;
    };

    std::vector<engine::Ref<engine::ParticleSystem>> particles;
    std::vector<PooledParticle> pooledParticles;

    // One index addresses both lists: below the count of `particles` it plays that system
    // (only while its object is active in the hierarchy); else, below the count of
    // `pooledParticles`, it activates that pooled effect at scale one. Anything else, negative
    // indexes included, does nothing.
    void PlayParticleIndex(int particleIndex);

};
