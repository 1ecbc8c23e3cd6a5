#pragma once
#include "engine/scene/Component.h"

namespace engine {

class GameObject;

// Alpha, interactivity and touch blocking for a subtree. Values multiply (alpha) or combine with
// AND (interactable, blocksRaycasts) with the groups above, up to and including a group with
// ignoreParentGroups.
class CanvasGroup final : public Behaviour {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The combined values at an object, from the enabled groups on it and its ancestors.
    struct State {
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    static State Evaluate(const GameObject* go);
};

} // namespace engine
