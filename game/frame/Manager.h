#pragma once
#include "engine/scene/Component.h"

// Base of every long-lived game singleton. The engine never drives a manager directly:
// LogicSystem calls these steps on every manager in its managerOrder.
class Manager : public engine::Behaviour {
public:
    // Once, when the dispatcher is created; publishes Instance first.
    virtual void Initialize() {}
    // Once, before the dispatcher's first frame, after every manager's Initialize.
    virtual void Startup() {}
    // Every physics step.
    virtual void FixedTick() {}
    // Every frame.
    virtual void Tick() {}
    // Every frame, after all frame updates.
    virtual void LateTick() {}

};
