#pragma once
#include "engine/scene/Component.h"

// Widens its object with the screen's aspect ratio.
class ScaleWithScreen : public engine::Behaviour {
public:
    void Start() override;
};
