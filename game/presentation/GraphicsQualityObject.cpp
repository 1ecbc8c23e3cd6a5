/*
 * Switches up to two targets on or off with the quality setting, once in Start and again on each
 * change until OnDestroy cuts the link. Without a GameManager both stay as authored.
 */
#include "game/presentation/GraphicsQualityObject.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"

void GraphicsQualityObject::Start() {
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    m_quality.Connect(gm, &GameManager::QualityChanged,
                      [this](GameManager::QualitySetting q) { GraphicsQualityChanged(q); });
    GraphicsQualityChanged(gm->GetCurrentQualitySetting());
}

void GraphicsQualityObject::OnDestroy() { m_quality.Disconnect(); }

void GraphicsQualityObject::GraphicsQualityChanged(GameManager::QualitySetting quality) {
    // On while the current setting is no worse than the required one, smaller values being better:
    // a requirement of 1 means on at 0 and 1, off at 2.
    const bool on = static_cast<int>(qualitySettingRequired) >= static_cast<int>(quality);
    // The two targets are independent, and either may be left unset.
    if (graphicsObject) graphicsObject->SetEnabled(on);
    if (graphicsGameObject) graphicsGameObject->SetActive(on);
}

ENGINE_COMPONENT(GraphicsQualityObject) {
    type.Base<engine::Behaviour>()
        .Field("qualitySettingRequired", &GraphicsQualityObject::qualitySettingRequired)
        .Field("graphicsObject", &GraphicsQualityObject::graphicsObject)
        .Field("graphicsGameObject", &GraphicsQualityObject::graphicsGameObject);
}
