#pragma once
#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// One page dot of the main menu's carousel.
class Menu_MainMenu_LevelDot : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> dotAnimator; // bool "Active"
    bool selected = false;                     // the state last asked for

    void ToggleState(bool isSelected);
};
