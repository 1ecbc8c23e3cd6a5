#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Image;
} // namespace engine

// Copies an animated alpha into an image's colour.
class AnimateAlpha : public engine::Behaviour {
public:
    float alpha = 1;
    engine::Ref<engine::Image> image;

    void OnEnable() override;
    void Update() override;
};
