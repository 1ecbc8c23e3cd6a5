#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/frame/GameManager.h"
#include "engine/scene/EventLink.h"
#include "game/run/BeatManager.h"
#include "game/run/GameplayManager.h"

namespace engine {
class Material;
class Transform;
} // namespace engine

// Root of a background scene: pulses materials on the beats of the bar, blends the decor in
// while running, keeps the sky on the player, carries the colours that colour switches tint
// and invert, and swaps in cheap shaders at low quality.
class Background : public engine::Behaviour {
public:
    struct BeatMaterial {
        std::shared_ptr<engine::Material> material;
        BeatManager::BeatType beats = BeatManager::BeatType::first;
        float intensityTween = 0; // the smoothed pulse
        float intensity = 0;      // the raw pulse 0..1
        bool beat = false;        // a pulse is rising
    };
    struct LodMaterial {
        std::string defaultShader;
        std::string lodShader; // empty: no cheap variant
        std::shared_ptr<engine::Material> material;
    };

    engine::Color tileTintColor = engine::Color::white();
    engine::Ref<engine::Transform> sunPosition;
    engine::Ref<engine::Transform> skybox;
    std::shared_ptr<engine::Material> tileMaterial;
    engine::Color defaultFogColor{0.5f, 0.5f, 0.5f, 1};
    std::vector<std::shared_ptr<engine::Material>> backgroundMaterials;
    std::vector<BeatMaterial> beatMaterials;
    std::vector<LodMaterial> lodMaterials;
    std::vector<std::shared_ptr<engine::Material>> decoreMaterials;
    engine::Color checkpointColor = engine::Color::white();
    float checkpointInvert = 0;
    float decoreOverride = 0;
    engine::Ref<engine::Transform> skyboxFollowTransform;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Beat(BeatManager::BeatType type);
    void Restart();
    void SaveCheckpoint(float percentage);
    void ResetToCheckpoint();
    void SetupMaterialQuality(GameManager::QualitySetting quality);
    void UpdateBeat();
    // Authoring step: gathers the materials of every mesh renderer in the loaded scenes and
    // the cheap variants of the world shaders, and captures the fog colour. Lists are kept.
    void SetupBackground();


private:
    void RestartLevel();

    engine::EventLink<GameplayManager> m_restart, m_died, m_moveToCheckpoint;
    engine::EventLink<GameplayManager, float> m_reachedCheckpoint;
    engine::EventLink<GameManager, GameManager::QualitySetting> m_quality;
    engine::EventLink<BeatManager, BeatManager::BeatType> m_beat;
    // The world as it stood at the last checkpoint; the death restart does not clear it.
    bool m_hasCheckpoint = false;
    engine::Color m_checkpointTint = engine::Color::white();
    float m_checkpointInvert = 0;
    engine::Color m_checkpointFog{0.5f, 0.5f, 0.5f, 1};
};
