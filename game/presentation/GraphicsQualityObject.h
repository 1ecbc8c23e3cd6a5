#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/frame/GameManager.h"
#include "engine/scene/EventLink.h"

// Switches an effect or object on only at settings at least as good as required.
class GraphicsQualityObject : public engine::Behaviour {
public:
    GameManager::QualitySetting qualitySettingRequired = GameManager::QualitySetting::high;
    engine::Ref<engine::Behaviour> graphicsObject;     // may be empty
    engine::Ref<engine::GameObject> graphicsGameObject; // may be empty

    void Start() override;
    void OnDestroy() override;
    void GraphicsQualityChanged(GameManager::QualitySetting quality);


private:
    engine::EventLink<GameManager, GameManager::QualitySetting> m_quality;
};
