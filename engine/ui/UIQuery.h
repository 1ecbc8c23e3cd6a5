#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/ui/RectTransform.h"

namespace engine {

class GameObject;

// What tests and the script player need to know of one UI element.
struct UIElementInfo {
    bool found = false;
    GameObject* object = nullptr;
    Rect rect;          // screen pixels
    Vector2 center;
    // Active in the hierarchy, its canvas enabled and CanvasGroup alpha above 0.
    bool visible = false;
    // A touch at its centre lands on it or a child of it (nothing above blocks it) and it is
    // interactable (its Button or Slider, if any, and the CanvasGroups above).
    bool hitTestable = false;
    bool interactable = false;
    std::string text;   // the rendered text of a Text on it, if any
};

struct UIQuery {
    // An object by scene path "Root/Child/Leaf" in any loaded scene (inactive ones included).
    static GameObject* Find(std::string_view path);
    static UIElementInfo Inspect(std::string_view path);
    static UIElementInfo Inspect(GameObject* go);
    // Every element of every root canvas: path, rect, visible, hitTestable, text.
    static nlohmann::json Dump();
};

} // namespace engine
