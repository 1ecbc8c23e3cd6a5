#pragma once
#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/RectTransform.h"

// Moves its rectangle to one of two places by the screen's whole-number aspect ratio.
class AspectPositionChanger : public engine::Behaviour {
public:
    engine::Vector2 lowAspectPos, wideAspectPos;
    engine::Ref<engine::RectTransform> rect;

    void Awake() override;
};
