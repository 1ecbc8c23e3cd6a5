#pragma once
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// Centres the shown ones of a row of buttons, `step` apart, after the animators have chosen which
// are shown; the buttons may sit under different parents that share the row's frame.
class ButtonRow : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> buttons; // left to right
    float step = 104;

    void LateUpdate() override;
};
