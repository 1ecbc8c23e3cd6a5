#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "game/frame/GameManager.h"
#include "engine/scene/EventLink.h"

namespace engine {
class Material;
}

// Swaps shaders and textures of shared materials with the graphics quality setting.
class GraphicsQualityMaterial : public engine::Behaviour {
public:
    struct MaterialLod {
        // The worst setting at which the high assets are still used.
        GameManager::QualitySetting qualitySettingRequired = GameManager::QualitySetting::high;
        std::shared_ptr<engine::Material> material;
        std::string highTexture; // resource paths; empty leaves the texture alone
        std::string lowTexture;
        std::string lowTextureNameId;  // property name without the leading "_"
        std::string highTextureNameId;
        std::string highShader;
        std::string lowShader;
    };

    std::vector<MaterialLod> lods;

    void Start() override;
    void OnDestroy() override;
    void GraphicsQualityChanged(GameManager::QualitySetting quality);


private:
    engine::EventLink<GameManager, GameManager::QualitySetting> m_quality;
};
