#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Transform;
} // namespace engine

// Stays centred in front of a camera at the distance it started at, facing the way it looks.
class AimAtCamera : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> aimTarget;
    float distance = 0; // set at start

    void Start() override;
    void Update() override;
};
