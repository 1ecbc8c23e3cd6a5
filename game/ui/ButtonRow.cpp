/*
 * After the frame's updates, gathers the buttons active in the hierarchy and spreads them evenly
 * about x = 0 in list order, leaving y alone.
 */
#include "game/ui/ButtonRow.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

void ButtonRow::LateUpdate() {
    std::vector<engine::RectTransform*> shown;
    for (const auto& b : buttons)
        if (b && b->activeInHierarchy())
            if (auto* rt = b->GetComponent<engine::RectTransform>()) shown.push_back(rt);
    // Three shown at step 104 land on -104, 0 and 104; the test for none keeps the unsigned size()
    // - 1 from wrapping.
    const float first = -0.5f * step * static_cast<float>(shown.size() > 0 ? shown.size() - 1 : 0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const float x = first + step * static_cast<float>(i);
        if (shown[i]->anchoredPosition.x != x) shown[i]->anchoredPosition.x = x;
    }
}

ENGINE_COMPONENT(ButtonRow) {
    type.Base<engine::Behaviour>().Field("buttons", &ButtonRow::buttons).Field("step", &ButtonRow::step);
}
