#pragma once
#include "engine/core/Color.h"
#include "engine/scene/Component.h"

namespace engine {

enum class LightType { Directional = 0, Point = 1, Spot = 2 };

// A light of the scene; the renderer lights the world with the first enabled directional one.
class Light : public Behaviour {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;
};

} // namespace engine
