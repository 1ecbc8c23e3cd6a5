#include "game/presentation/ScreenEffects.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Registry.h"
#include "game/run/GameplayManager.h"

namespace {

void Configure(engine::ParticleSystem* ps, ScreenEffects::FlashType type) {
    if (!ps) return;
    const ScreenEffects::Flash f = ScreenEffects::GetFlash(type);
    ps->main.startColor = f.color;
    ps->main.startLifetime = f.duration;
    ps->main.duration = f.duration;
    ps->main.loop = false;
    ps->main.playOnAwake = false;
    // Flashes cover the screen during a pause too.
    ps->main.useUnscaledTime = true;
}

void PlayOnce(engine::ParticleSystem* ps) {
    if (!ps) return;
    ps->Clear();
    ps->Play();
    // A system authored without bursts or rate still shows one full-screen particle.
    if (ps->emission.bursts.empty() && !(ps->emission.rateOverTime > 0)) ps->Emit(1);
}

} // namespace

ScreenEffects::Flash ScreenEffects::GetFlash(FlashType type) {
    switch (type) {
    case FlashType::whiteQuick: return {engine::Color{1, 1, 1, 0.85f}, 0.25f};
    case FlashType::redSlow: return {engine::Color{0.9f, 0.08f, 0.1f, 0.7f}, 1.0f};
    }
    return {engine::Color::white(), 0};
}

void ScreenEffects::Awake() {
    Configure(whiteQuickParticle.get(), FlashType::whiteQuick);
    Configure(redSlowParticle.get(), FlashType::redSlow);
}

void ScreenEffects::Start() {
    GameplayManager* gp = GameplayManager::Instance;
    if (!gp) return;
    m_collected.Connect(gp, &GameplayManager::CollectedItem, [this](CollectType t) { CollectedCollectable(t); });
    m_flash.Connect(gp, &GameplayManager::FullScreenFlash, [this](FlashType t) { FullscreenFlash(t); });
}

void ScreenEffects::OnDestroy() {
    m_collected.Disconnect();
    m_flash.Disconnect();
}

void ScreenEffects::CollectedCollectable(CollectType type) {
    if (type == CollectType::diamond) PlayOnce(diamondItemParticle.get());
    else if (type == CollectType::crown) PlayOnce(crownItemParticle.get());
}

void ScreenEffects::FullscreenFlash(FlashType type) {
    if (type == FlashType::whiteQuick) PlayOnce(whiteQuickParticle.get());
    else if (type == FlashType::redSlow) PlayOnce(redSlowParticle.get());
}

ENGINE_ENUM_NAMED(ScreenEffects::FlashType, "ScreenEffects.FlashType") {
    type.Value("whiteQuick", ScreenEffects::FlashType::whiteQuick).Value("redSlow", ScreenEffects::FlashType::redSlow);
}

ENGINE_COMPONENT(ScreenEffects) {
    type.Base<engine::Behaviour>()
        .Field("crownItemParticle", &ScreenEffects::crownItemParticle)
        .Field("diamondItemParticle", &ScreenEffects::diamondItemParticle)
        .Field("whiteQuickParticle", &ScreenEffects::whiteQuickParticle)
        .Field("redSlowParticle", &ScreenEffects::redSlowParticle)
        .Method("CollectedCollectable", &ScreenEffects::CollectedCollectable)
        .Method("FullscreenFlash", &ScreenEffects::FullscreenFlash);
}
