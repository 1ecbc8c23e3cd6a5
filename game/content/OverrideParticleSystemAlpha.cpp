/*
 * Reads the live particles back each frame, replaces their alpha and writes them to the system
 * again. The buffer is kept between frames to avoid allocating each time.
 */
#include "game/content/OverrideParticleSystemAlpha.h"

#include "engine/core/Mathf.h"
#include "engine/reflect/Registry.h"

void OverrideParticleSystemAlpha::Start() {
    // A system assigned beforehand wins over the one on this object.
    if (!particleSys) particleSys = GetComponent<engine::ParticleSystem>();
}

void OverrideParticleSystemAlpha::LateUpdate() {
    engine::ParticleSystem* ps = particleSys.get();
    if (!ps) return;
    const int n = ps->particleCount();
    if (n == 0) return;
    if (m_buffer.size() < static_cast<std::size_t>(n)) m_buffer.resize(static_cast<std::size_t>(n));
    const int got = ps->GetParticles(m_buffer.data(), n);
    const float a = engine::Mathf::Clamp01(alpha);
    // Only the entries just read are touched, because the buffer may be longer and hold old
    // particles. Red, green and blue stay as they were.
    for (int i = 0; i < got; ++i) m_buffer[static_cast<std::size_t>(i)].startColor.a = a;
    ps->SetParticles(m_buffer.data(), got);
}

ENGINE_COMPONENT(OverrideParticleSystemAlpha) {
    type.Base<engine::Behaviour>()
        .Field("alpha", &OverrideParticleSystemAlpha::alpha)
        .Field("particleSys", &OverrideParticleSystemAlpha::particleSys);
}
