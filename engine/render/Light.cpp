/*
 * Registers the light types and the fields of Light with the reflection registry, each under a
 * name given as a string.
 */
#include "engine/render/Light.h"

#include "engine/reflect/Registry.h"

namespace engine {

ENGINE_ENUM(LightType) {
    type.Value("Directional", LightType::Directional).Value("Point", LightType::Point).Value("Spot", LightType::Spot);
}
ENGINE_COMPONENT(Light) {
    type.Base<Behaviour>()
        .Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range);
}

} // namespace engine
