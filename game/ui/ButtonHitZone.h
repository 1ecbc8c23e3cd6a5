#pragma once
#include "engine/scene/Component.h"

// Enlarges a button's touch area with an invisible child that passes its touches on.
class ButtonHitZone : public engine::Behaviour {
public:
    float width = 0, height = 0; // UI units

    void Awake() override;
    // Editing aid: the zone is never smaller than the button's own rectangle.
    void OnValidate();

};
