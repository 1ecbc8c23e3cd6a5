#pragma once
#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/RectTransform.h"

// Landscape offsets for notched screens; it removes itself, so they never apply.
class OffsetOrientationiPhoneX : public engine::Behaviour {
public:
    engine::Vector2 offsetLandscapeRight, offsetLandscapeLeft;
    engine::Ref<engine::RectTransform> offsetRect;
    int lastOrientation = 0;
    float updateInterval = 1;

    void Start() override;
};
