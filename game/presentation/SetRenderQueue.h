#pragma once
#include <memory>

#include "engine/scene/Component.h"

namespace engine {
class Material;
}

// Puts its renderer's material (shared by every user, or its own copy) into a render queue.
class SetRenderQueue : public engine::Behaviour {
public:
    bool sharedMaterial = true;
    int queue = 2000;
    std::shared_ptr<engine::Material> queueMaterial; // set at start

    void Start() override;
};
