#pragma once
#include <memory>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Material;
class Transform;
} // namespace engine

// Root of a background scene. Minimal for now: the authored colours and materials that colour
// switches tint and invert; the beat pulses, quality switching and resets arrive with the
// background task.
class Background : public engine::Behaviour {
public:
    engine::Color tileTintColor = engine::Color::white();
    engine::Ref<engine::Transform> sunPosition;
    engine::Ref<engine::Transform> skybox;
    std::shared_ptr<engine::Material> tileMaterial;
    engine::Color defaultFogColor{0.5f, 0.5f, 0.5f, 1};
    std::vector<std::shared_ptr<engine::Material>> backgroundMaterials;

    const char* TypeName() const override { return "Background"; }
};
