/*
 * Shows full-screen flashes and pickup bursts by restarting particle systems when the run raises
 * its events. Awake saves the authored fading and prepares both flash systems, Start connects the
 * events, and OnDestroy disconnects them. Each flash that is shown is configured again just before
 * it plays, so a changed reduced-motion setting takes effect at the next one.
 */
#include "game/presentation/ScreenEffects.h"

#include <algorithm>

#include "engine/particles/ParticleSystem.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "game/frame/Accessibility.h"
#include "game/run/GameplayManager.h"

namespace {

// With reduced motion a flash rises and falls gently instead of starting at its brightest.
const engine::Gradient kGentle{{{engine::Color{1, 1, 1, 0}, 0}, {engine::Color{1, 1, 1, 1}, 0.35f}, {engine::Color{1, 1, 1, 0}, 1}}};

void Configure(engine::ParticleSystem* ps, ScreenEffects::FlashType type, const engine::ParticleSystem::ColorOverLifetimeModule& authored) {
    if (!ps) return;
    const bool reduced = Accessibility::ReducedMotion();
    const ScreenEffects::Flash f = ScreenEffects::GetFlash(type, reduced);
    if (reduced) {
        ps->colorOverLifetime.enabled = true;
        ps->colorOverLifetime.color = kGentle;
    } else {
        // Needed when reduced motion is switched off again, as kGentle has replaced the fading in
        // the system itself.
        ps->colorOverLifetime = authored;
    }
    ps->main.startColor = f.color;
    // Lifetime and duration are equal, so a particle emitted at the start fades over the whole
    // cycle.
    ps->main.startLifetime = f.duration;
    ps->main.duration = f.duration;
    ps->main.loop = false;
    ps->main.playOnAwake = false;
    // Flashes cover the screen during a pause too.
    ps->main.useUnscaledTime = true;
}

void PlayOnce(engine::ParticleSystem* ps) {
    if (!ps) return;
    // Drops particles left from the previous run, so a quick repeat starts afresh instead of
    // stacking up.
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
    // Reached only by a value outside the enum; it yields a flash of no length.
    return {engine::Color::white(), 0};
}

ScreenEffects::Flash ScreenEffects::GetFlash(FlashType type, bool reducedMotion) {
    Flash f = GetFlash(type);
    if (!reducedMotion) return f;
    // Caps the alpha and never raises it. The durations become 0.25 * 1.5 = 0.375 s for white and
    // 1.5 s for red.
    f.color.a = std::min(f.color.a, Accessibility::kSafeFlashAlpha);
    f.duration *= 1.5f;
    return f;
}

void ScreenEffects::Awake() {
    // The copies must be taken before Configure runs, since it may overwrite the fading with the
    // gentle one.
    if (whiteQuickParticle) m_authored[0] = whiteQuickParticle->colorOverLifetime;
    if (redSlowParticle) m_authored[1] = redSlowParticle->colorOverLifetime;
    Configure(whiteQuickParticle.get(), FlashType::whiteQuick, m_authored[0]);
    Configure(redSlowParticle.get(), FlashType::redSlow, m_authored[1]);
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

// Other collectable types have no burst and are ignored.
void ScreenEffects::CollectedCollectable(CollectType type) {
    if (type == CollectType::diamond) PlayOnce(diamondItemParticle.get());
    else if (type == CollectType::crown) PlayOnce(crownItemParticle.get());
}

void ScreenEffects::FullscreenFlash(FlashType type) {
    // The setting may have changed since the last flash; a flash right after another one is
    // left out with reduced motion.
    const bool reduced = Accessibility::ReducedMotion();
    const double now = engine::Time::unscaledTime;
    // A negative m_lastFlash means none was shown yet. A skipped flash leaves the time alone, so
    // the spacing counts from the last one let through and a steady stream cannot block flashes
    // for good.
    if (reduced && m_lastFlash >= 0 && now - m_lastFlash < Accessibility::kFlashSpacing) return;
    // Recorded without reduced motion too, so the spacing already holds for the first flash after
    // it is switched on.
    m_lastFlash = now;
    const bool white = type == FlashType::whiteQuick;
    Configure(white ? whiteQuickParticle.get() : redSlowParticle.get(), type, m_authored[white ? 0 : 1]);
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
