#pragma once
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/ui/PopupAnimation.h"

// A dialog over the current menu. Its pop-in and pop-out end on the real-time clock, so they
// finish while the level is paused at time scale 0.
class Popup : public engine::Behaviour {
public:
    enum class State { popIn = 0, popOut = 1, waiting = 2 };

    std::string popupID;
    float popInDelay = 0;
    bool fadeBackground = true;
    std::vector<PopupAnimation*> popupAnimations;
    double popInTime = 0, popOutTime = 0;
    State currentState = State::waiting;
    float delay = 0;
    engine::Ref<engine::Animator> popupAnimator;

    virtual void Initialize();
    virtual void Setup();
    virtual void Tick();
    virtual void LateTick() {}
    virtual void PopIn();
    void PopOut();


protected:
    // Real seconds since start-up.
    static double Now();
};
