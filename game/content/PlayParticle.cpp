/*
 * Turns an index from an animation event into either a direct play of a particle system or the
 * activation of a pooled copy.
 */
#include "game/content/PlayParticle.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/content/PoolManager.h"
#include "game/content/PoolObject.h"

void PlayParticle::PlayParticleIndex(int particleIndex) {
    // Tested before the cast, which would turn a negative index into a huge unsigned one.
    if (particleIndex < 0) return;
    const auto i = static_cast<std::size_t>(particleIndex);
    if (i < particles.size()) {
        engine::ParticleSystem* ps = particles[i].get();
        if (ps && ps->gameObject()->activeInHierarchy()) ps->Play();
        // An index inside the first list ends here even if its system is missing or inactive; it
        // does not fall through to the pooled list.
        return;
    }
    // The index is not shifted by the size of the first list: with two systems and three pooled
    // entries, index 2 takes the third pooled entry.
    if (i < pooledParticles.size()) {
        if (!PoolManager::Instance) return;
        const PooledParticle& p = pooledParticles[i];
        PoolObject* copy = PoolManager::Instance->ActivateFromPool(PoolManager::ItemType::Effect, p.name,
                                                                   p.parent.get(), p.position);
        if (copy) copy->transform()->localScale = engine::Vector3::one();
    }
}

ENGINE_STRUCT_NAMED(PlayParticle::PooledParticle, "PlayParticle.PooledParticle") {
    type.Field("name", &PlayParticle::PooledParticle::name)
        .Field("position", &PlayParticle::PooledParticle::position)
        .Field("parent", &PlayParticle::PooledParticle::parent);
}

ENGINE_COMPONENT(PlayParticle) {
    type.Base<engine::Behaviour>()
        .Field("particles", &PlayParticle::particles)
        .Field("pooledParticles", &PlayParticle::pooledParticles)
        .Method("PlayParticleIndex", &PlayParticle::PlayParticleIndex);
}
