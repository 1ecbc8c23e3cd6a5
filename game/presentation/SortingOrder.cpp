/*
 * Applies one sorting layer and order when the object awakes, to a single renderer picked by a
 * fixed priority.
 */
#include "game/presentation/SortingOrder.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/scene/GameObject.h"

void SortingOrder::Awake() {
    meshRenderer = GetComponent<engine::MeshRenderer>();
    lineRenderer = GetComponent<engine::TrailRenderer>();
    particleRenderer = GetComponent<engine::ParticleSystem>();
    // The chain stops at the first reference that is set: an object with both a mesh and a trail
    // has only its mesh changed. With none set, Awake leaves without doing anything.
    engine::Renderer* target = nullptr;
    if (meshRenderer) target = meshRenderer.get();
    else if (skinnedMeshRenderer) target = skinnedMeshRenderer.get();
    else if (lineRenderer) target = lineRenderer.get();
    // Particles are drawn by a renderer on the system's own object.
    else if (particleRenderer) target = particleRenderer->GetComponent<engine::Renderer>();
    if (!target) return;
    target->sortingLayerName = sortLayer;
    target->sortingOrder = sortOrder;
}

ENGINE_COMPONENT(SortingOrder) {
    type.Base<engine::Behaviour>()
        .Field("sortLayer", &SortingOrder::sortLayer)
        .Field("sortOrder", &SortingOrder::sortOrder);
}
