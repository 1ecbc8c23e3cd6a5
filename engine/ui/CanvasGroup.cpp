/*
 * Combines the CanvasGroup settings that apply to an object by walking from it up through its
 * parents.
 */
#include "engine/ui/CanvasGroup.h"

#include <vector>

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"

namespace engine {

CanvasGroup::State CanvasGroup::Evaluate(const GameObject* go) {
    State s;
    // A null object yields the default State. Alphas multiply, so 0.5 under 0.5 gives 0.25, while
    // a single false flag is enough to switch interactable or blocksRaycasts off.
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (auto& c : t->gameObject()->components()) {
            auto* g = ComponentCast<CanvasGroup>(c.get());
            if (!g || g->IsDestroyRequested() || !g->enabled()) continue;
            float a = g->alpha < 0 ? 0 : (g->alpha > 1 ? 1 : g->alpha);
            s.alpha *= a;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            stop = stop || g->ignoreParentGroups;
        }
        // Tested after the component loop, so other groups on the same object still count.
        if (stop) break;
    }
    return s;
}

ENGINE_COMPONENT(CanvasGroup) {
    type.Base<Behaviour>()
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

} // namespace engine
