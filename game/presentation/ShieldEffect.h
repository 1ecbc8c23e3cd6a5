#pragma once
#include <memory>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/EventLink.h"

namespace engine {
class Animator;
class Material;
class MeshRenderer;
class Transform;
} // namespace engine
class GameplayManager;

// The hexagon shield around the view while a shield is switched on.
class ShieldEffect : public engine::Behaviour {
public:
    struct Hexagon {
        engine::Ref<engine::MeshRenderer> hexagonMesh;
        engine::Ref<engine::Transform> hexagonTransform;
    };

    engine::Ref<engine::Animator> shieldAnimator; // bool "Active", trigger "Break"
    engine::Ref<engine::Transform> aim;           // the hexagons face away from it
    std::vector<Hexagon> hexagons;
    bool shieldActive = false;
    float alpha = 1; // set by the shield's animation
    engine::Color startColor = engine::Color::white();
    std::shared_ptr<engine::Material> hexagonMaterial;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void ActivateShield();
    void DectivateShield();
    void BreakShield();
    void Refresh();
    // Authoring step: one hexagon per mesh renderer under this transform.
    void SetupShield();


private:
    void Step();
    engine::EventLink<GameplayManager> m_broke;
};
