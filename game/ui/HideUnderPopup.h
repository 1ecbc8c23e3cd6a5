#pragma once
#include "engine/scene/Component.h"

// Fades its object's canvas group out while a popup is shown and back in after, so that a
// popup never leaves what lies under it half covered.
class HideUnderPopup : public engine::Behaviour {
public:
    float fadeSeconds = 0.15f;

    void LateUpdate() override;
};
