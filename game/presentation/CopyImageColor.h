#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Button;
class Image;
} // namespace engine

// Colours an image like a button: normal while it is interactable, disabled otherwise.
class CopyImageColor : public engine::Behaviour {
public:
    engine::Ref<engine::Button> sourceButton;
    engine::Ref<engine::Image> targetImage;

    void Update() override;
};
