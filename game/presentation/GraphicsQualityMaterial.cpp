/*
 * Gives each listed material its high or low shader and texture according to the quality setting.
 * Start subscribes to changes and then calls the handler itself, so that the setting already in
 * force is applied too. OnDestroy only cuts the link: the shared materials keep the assets they
 * were last given.
 */
#include "game/presentation/GraphicsQualityMaterial.h"

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"

void GraphicsQualityMaterial::Start() {
    GameManager* gm = GameManager::Instance;
    // Without a GameManager the materials stay as authored.
    if (!gm) return;
    m_quality.Connect(gm, &GameManager::QualityChanged,
                      [this](GameManager::QualitySetting q) { GraphicsQualityChanged(q); });
    GraphicsQualityChanged(gm->GetCurrentQualitySetting());
}

void GraphicsQualityMaterial::OnDestroy() { m_quality.Disconnect(); }

void GraphicsQualityMaterial::GraphicsQualityChanged(GameManager::QualitySetting quality) {
    for (std::size_t i = 0; i < lods.size(); ++i) {
        const MaterialLod& lod = lods[i];
        // Smaller values count as better settings: an entry that requires 1 uses its high assets
        // at 0 and 1 and its low ones at 2.
        const bool high = static_cast<int>(lod.qualitySettingRequired) >= static_cast<int>(quality);
        // A missing material is logged with its index and skipped, so the remaining entries are
        // still switched.
        if (!lod.material) {
            engine::Log::Error("Quality Material missing: " + gameObject()->name + " index: " + std::to_string(i));
            continue;
        }
        const std::string& shader = high ? lod.highShader : lod.lowShader;
        if (!shader.empty()) lod.material->SetShader(shader);
        const std::string& texture = high ? lod.highTexture : lod.lowTexture;
        // High and low textures may go to different properties; setting one does not clear the
        // other.
        if (!texture.empty()) lod.material->SetTexture("_" + (high ? lod.highTextureNameId : lod.lowTextureNameId), texture);
    }
}

ENGINE_STRUCT_NAMED(GraphicsQualityMaterial::MaterialLod, "GraphicsQualityMaterial.MaterialLod") {
    using L = GraphicsQualityMaterial::MaterialLod;
    type.Field("qualitySettingRequired", &L::qualitySettingRequired)
        .Field("material", &L::material)
        .Field("highTexture", &L::highTexture)
        .Field("lowTexture", &L::lowTexture)
        .Field("lowTextureNameId", &L::lowTextureNameId)
        .Field("highTextureNameId", &L::highTextureNameId)
        .Field("highShader", &L::highShader)
        .Field("lowShader", &L::lowShader);
}

ENGINE_COMPONENT(GraphicsQualityMaterial) {
    type.Base<engine::Behaviour>().Field("lods", &GraphicsQualityMaterial::lods);
}
