#pragma once
#include "engine/scene/Component.h"

class ICurvedWorld;

// Sets the curved world's pivot once: the main camera in the running game, the "EditCamera"
// object when a level scene is opened on its own.
class SetCurvedCamera : public engine::Behaviour {
public:
    // The controller; empty takes the platform's.
    ICurvedWorld* curvedWorld = nullptr;

    void Start() override;
};
