/*
 * Sets the render queue of the renderer's material once at start; without a renderer it does
 * nothing.
 */
#include "game/presentation/SetRenderQueue.h"

#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

void SetRenderQueue::Start() {
    engine::Renderer* r = GetComponent<engine::Renderer>();
    if (!r) return;
    // The shared material changes for every renderer using it; the other branch affects this
    // renderer alone.
    queueMaterial = sharedMaterial ? r->sharedMaterial() : r->material();
    if (queueMaterial) queueMaterial->renderQueue = queue;
}

ENGINE_COMPONENT(SetRenderQueue) {
    type.Base<engine::Behaviour>()
        .Field("sharedMaterial", &SetRenderQueue::sharedMaterial)
        .Field("queue", &SetRenderQueue::queue);
}
