#pragma once
#include "engine/core/Color.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/EventLink.h"
#include "game/run/GameplayState.h"

namespace engine {
class ParticleSystem;
}
class GameplayManager;

// Full-screen particle flashes and pickup bursts on the run's events.
class ScreenEffects : public engine::Behaviour {
public:
    enum class FlashType : int { whiteQuick = 0, redSlow = 1 };

    // How a flash looks: its colour and how long it takes to fade.
    struct Flash {
        engine::Color color;
        float duration = 0;
    };
    static Flash GetFlash(FlashType type);
    // The same toned down for reduced motion: no brighter than Accessibility::kSafeFlashAlpha
    // and fading more slowly.
    static Flash GetFlash(FlashType type, bool reducedMotion);

    engine::Ref<engine::ParticleSystem> crownItemParticle;
    engine::Ref<engine::ParticleSystem> diamondItemParticle;
    engine::Ref<engine::ParticleSystem> whiteQuickParticle;
    engine::Ref<engine::ParticleSystem> redSlowParticle;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void CollectedCollectable(CollectType type);
    void FullscreenFlash(FlashType type);


private:
    engine::EventLink<GameplayManager, CollectType> m_collected;
    engine::EventLink<GameplayManager, FlashType> m_flash;
    double m_lastFlash = -1; // unscaled time of the last flash shown
    // The flashes' own fading, put back when reduced motion is switched off again.
    engine::ParticleSystem::ColorOverLifetimeModule m_authored[2];
};
