#pragma once
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "game/ui/MenuAnimation.h"

// A full screen pushed in and out by UIManager, which also calls its Tick and LateTick.
class Menu : public engine::Behaviour {
public:
    std::string menuID;
    std::vector<MenuAnimation*> menuAnimations;
    float pushInTime = 0, pushOutTime = 0;
    bool transitioning = false;

    virtual void Initialize();
    virtual void Setup();
    virtual void Tick();
    virtual void LateTick() {}

    void PushIn();
    void PushOut();
    bool isInTransition() const { return transitioning; }

};
