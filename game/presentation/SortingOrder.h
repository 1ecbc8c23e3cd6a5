#pragma once
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class MeshRenderer;
class ParticleSystem;
class Renderer;
class TrailRenderer;
} // namespace engine

// Sets the sorting layer and order of the first renderer on its object: mesh, skinned mesh,
// line (a trail here), then the particle system's renderer.
class SortingOrder : public engine::Behaviour {
public:
    std::string sortLayer = "Default";
    int sortOrder = 0;
    engine::Ref<engine::Renderer> skinnedMeshRenderer; // no skinned meshes in this engine: stays empty
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<engine::TrailRenderer> lineRenderer;
    engine::Ref<engine::ParticleSystem> particleRenderer;
    engine::Ref<engine::Behaviour> labelRenderer; // not used

    void Awake() override;
};
