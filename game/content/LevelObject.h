#pragma once
#include <memory>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Collider;
class Material;
class MeshRenderer;
class Transform;
struct RaycastHit;
} // namespace engine

// Base of every level object that flies onto its tile on the beat. The level runtime fills the
// poses at load and drives the tween; kinds override ObjectInPlace and Restart.
class LevelObject : public engine::Behaviour {
public:
    struct KillObject {
        engine::Ref<engine::MeshRenderer> meshRenderer;
        engine::Ref<engine::Collider> killCollider;
        std::shared_ptr<engine::Material> defaultMaterial;
        std::shared_ptr<engine::Material> indicationMaterial; // empty: the runtime's kill material
    };

    float tweenInBeatDelay = 1; // tiles
    engine::Ref<engine::Transform> objectTransform;
    engine::Ref<engine::Transform> startTransform;
    engine::Ref<engine::Transform> objectParent;
    bool playParticleWhenInPlace = false;
    bool scaleInWithTween = true;
    bool cullable = true;
    std::vector<KillObject> killObjects;
    engine::Vector3 startPos;
    engine::Quaternion startRot;
    engine::Vector3 targetPos;
    engine::Quaternion targetRot;
    bool inPlace = false;
    bool indicatingHit = false;

    // Once, when the tween reaches its target.
    virtual void ObjectInPlace();
    // At a level restart or checkpoint reset, before the runtime hides the object.
    virtual void Restart();
    virtual void PauseObject();

    // Fades every kill part when any of them is among the first `hits` cast results.
    void FadeObjectsWithCollider(const engine::RaycastHit* hitResults, int hits);
    // Shows the kill material on the parts whose collider object is col's object.
    void ObjectKilledPlayer(engine::Collider* col);

    // The transform the runtime moves, shows and culls: objectTransform, else this object's own.
    engine::Transform* MovedTransform() const;

};
