#pragma once
#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class Collider;
class Material;
class MeshRenderer;
struct RaycastHit;
} // namespace engine

// Scenery that stands in the level from the start: it can kill, be faded out of the way of a
// death and start its animation when the player passes its trigger.
class LevelDecore : public engine::Behaviour {
public:
    struct KillObject {
        engine::Ref<engine::MeshRenderer> meshRenderer;
        engine::Ref<engine::Collider> killCollider;
        std::shared_ptr<engine::Material> defaultMaterial;
        std::shared_ptr<engine::Material> indicateMaterial;
    };
    struct FadeObject {
        engine::Ref<engine::MeshRenderer> meshRenderer;
        std::shared_ptr<engine::Material> defaultMaterial;
        std::shared_ptr<engine::Material> fadeMaterial; // empty: the runtime's fade material
    };

    std::vector<KillObject> killObjects;
    std::vector<FadeObject> fadeObjects;
    engine::Ref<engine::Collider> fadeCollider;
    engine::Ref<engine::Animator> animator; // bool "Active"
    bool indicatingHit = false;

    virtual void Restart();
    void OnTriggerEnter(engine::Collider* other) override;
    virtual void ObjectKilledPlayer(engine::Collider* col);

    void FadeObjectsWithCollider(const engine::RaycastHit* hitResults, int hits);

};
