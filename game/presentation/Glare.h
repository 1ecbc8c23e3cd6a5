#pragma once
#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class Transform;
} // namespace engine

// The sun's lens glare: it rides 80 units ahead of the camera at the sun's height and shows
// only while nothing on `layerMask` stands between it and the camera.
class Glare : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator; // bool "Active"
    int layerMask = engine::Physics::DefaultRaycastLayers;
    engine::Ref<engine::Transform> targetTransform;
    engine::Ray ray;
    engine::RaycastHit results[1];

    void Start() override;
    void FixedUpdate() override;
    void SetNewPos(const engine::Vector3& position);

private:
    int m_shown = -1; // the last traced state: -1 none yet, 0 hidden, 1 shown
};
