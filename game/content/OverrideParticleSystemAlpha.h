#pragma once
#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// Forces one alpha onto the start colour of every live particle of its system. It runs after
// the frame's particle step, so particles born this frame are drawn with it too.
class OverrideParticleSystemAlpha : public engine::Behaviour {
public:
    float alpha = 1; // 0..1
    engine::Ref<engine::ParticleSystem> particleSys;

    void Start() override;
    void LateUpdate() override;


private:
    std::vector<engine::Particle> m_buffer; // grows to the live count, then is reused
};
