#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
class Button;
} // namespace engine

// Runs an animator only while a button is interactable.
class DisableAnimationWithButton : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Button> button;
    bool playing = false;

    void Start() override;
    void Update() override;
};
