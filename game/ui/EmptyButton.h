#pragma once
#include "engine/ui/Graphic.h"

// An invisible area that still takes touches.
class EmptyButton : public engine::Graphic {
public:
    // Draws nothing; the default raycast against its rectangle takes the touches.
    void BuildQuads(std::vector<engine::UIQuad>& /*out*/) override {}
};
