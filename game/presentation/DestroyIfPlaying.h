#pragma once

#include "engine/scene/Component.h"

// Marks objects that exist only for editing: the running game removes them.
class DestroyIfPlaying : public engine::Behaviour {
public:
    void Awake() override;
};
