/*
 * Polls the particle system on the same object every frame and returns the copy to its pool once
 * it stops; Restart stands in when there is no PoolManager.
 */
#include "game/content/ResetParticle.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Registry.h"
#include "game/content/PoolManager.h"
#include "game/content/PoolObject.h"

void ResetParticle::Awake() {
    particle = GetComponent<engine::ParticleSystem>();
    poolObject = GetComponent<PoolObject>();
}

void ResetParticle::Update() {
    engine::ParticleSystem* ps = particle.get();
    PoolObject* po = poolObject.get();
    if (!ps || !po || !ps->isStopped()) return;
    if (PoolManager::Instance) PoolManager::Instance->DeactivateFromPool(po);
    else po->Restart();
}

ENGINE_COMPONENT(ResetParticle) { type.Base<engine::Behaviour>(); }
