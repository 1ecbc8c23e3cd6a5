#pragma once

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Image;
} // namespace engine

// Fades its own image by an animated alpha, touching the image only when the alpha changes.
class FadeImage : public engine::Behaviour {
public:
    float alpha = 1;
    float maxAlpha = 1;
    engine::Ref<engine::Image> image;
    engine::Color imageColor = engine::Color::white();
    float lastAlpha = 1;

    void Start() override;
    void Update() override;
    void SetAlpha();
};
