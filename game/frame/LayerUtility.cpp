/*
 * Moves a whole subtree to one layer, parent before children; the name version looks the number up
 * once and hands it to the recursive version.
 */
#include "game/frame/LayerUtility.h"

#include "engine/core/Log.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

void SetLayerRecursively(engine::GameObject* obj, int layer) {
    if (!obj) return;
    obj->layer = layer;
    for (engine::Transform* child : obj->transform()->children()) SetLayerRecursively(child->gameObject(), layer);
}

void SetLayerRecursively(engine::GameObject* obj, std::string_view layerName) {
    if (!obj) return;
    const int layer = engine::LayerMask::NameToLayer(layerName);
    // A negative number means the name was not found.
    if (layer < 0) {
        engine::Log::Warning("SetLayerRecursively: no layer is named \"" + std::string(layerName) + "\"");
        return;
    }
    SetLayerRecursively(obj, layer);
}
