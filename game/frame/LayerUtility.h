#pragma once
#include <string_view>

namespace engine {
class GameObject;
}

// Sets the layer on the object and every descendant, inactive ones included; null is ignored.
void SetLayerRecursively(engine::GameObject* obj, int layer);
// The same with a layer name from the engine's layer table; an unnamed layer changes nothing.
void SetLayerRecursively(engine::GameObject* obj, std::string_view layerName);
