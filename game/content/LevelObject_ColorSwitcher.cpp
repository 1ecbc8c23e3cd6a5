/*
 * Blends the background materials and the fog from one look to another after the player enters a
 * trigger. OnTriggerEnter arms the switch once and fills a countdown, and Update turns the time
 * left into a blend weight each frame and writes it to the materials and the global fog colour.
 * Once the countdown is spent, Update returns early and the last written values stay. Restart
 * clears the latch so that the trigger can fire again.
 */
#include "game/content/LevelObject_ColorSwitcher.h"

#include "engine/core/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/GameObject.h"
#include "game/content/LevelObject_Run.h"
#include "game/presentation/Background.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"

void LevelObject_ColorSwitcher::OnTriggerEnter(engine::Collider* other) {
    if (activated || !other || !other->gameObject()->CompareTag("Player")) return;
    switching = true;
    activated = true;
    timer = switchDuration;
    // With a duration of zero or less the timer alone would never pass the guard in Update, so
    // this flag lets one pass through.
    m_pendingInstant = !(switchDuration > 0);
    if (GameplayManager::Instance) GameplayManager::Instance->FlashScreen(ScreenEffects::FlashType::whiteQuick);
    LevelObject_Run::QueueSound("sfx_colorswitch", transform());
    // The way back starts from the fog colour in force now, and Update uses it as the start of the
    // tint too.
    if (switchBackToDefault) fromColor = engine::RenderSettings::fogColor;
}

void LevelObject_ColorSwitcher::Update() {
    if (!switching || !(timer > 0 || m_pendingInstant)) return;
    timer -= LevelObject_Run::GameTime();
    Background* background = LevelManager::Instance ? LevelManager::Instance->GetCurrentBackground() : nullptr;
    if (!background) return;
    // A switch without a duration lands on its end values in its first frame.
    const bool instant = !(switchDuration > 0);
    // Cleared only after a background was found, so an instant switch waits for one instead of
    // being lost.
    m_pendingInstant = false;
    for (const auto& m : background->backgroundMaterials) {
        if (!m) continue;
        if (switchBackToDefault) {
            // The weight of the old look falls as time runs out: with 0.5 s in all and 0.125 s
            // left, p is 0.25.
            const float p = instant ? 0.0f : engine::Mathf::InverseLerp(0, switchDuration, timer);
            m->SetColor("_Tint", engine::Color::Lerp(engine::Color::white(), fromColor, p));
            m->SetFloat("_Invert", p);
            engine::RenderSettings::fogColor = engine::Color::Lerp(background->defaultFogColor, fromColor, p);
        } else {
            // The swapped bounds make p rise instead: 0.125 s left of 0.5 s gives 0.75. The tint
            // takes its full value from the first frame, while inversion and fog follow p.
            const float p = instant ? 1.0f : engine::Mathf::InverseLerp(switchDuration, 0, timer);
            m->SetColor("_Tint", switchColor);
            m->SetFloat("_Invert", p);
            engine::RenderSettings::fogColor = engine::Color::Lerp(background->defaultFogColor, switchColor, p);
        }
    }
}

void LevelObject_ColorSwitcher::Restart() {
    LevelObject::Restart();
    timer = 0;
    switching = false;
    activated = false;
    m_pendingInstant = false;
}

ENGINE_COMPONENT(LevelObject_ColorSwitcher) {
    type.Base<LevelObject>()
        .Field("switchColor", &LevelObject_ColorSwitcher::switchColor)
        .Field("switchBackToDefault", &LevelObject_ColorSwitcher::switchBackToDefault)
        .Field("switchDuration", &LevelObject_ColorSwitcher::switchDuration)
        .Field("fromColor", &LevelObject_ColorSwitcher::fromColor)
        .Field("switching", &LevelObject_ColorSwitcher::switching)
        .Runtime("timer", &LevelObject_ColorSwitcher::timer)
        .Field("activated", &LevelObject_ColorSwitcher::activated);
}
