/*
 * Puts the static fog and ambient values back to the same numbers their declarations start with.
 */
#include "engine/render/RenderSettings.h"

namespace engine {

void RenderSettings::Reset() {
    fog = false;
    fogColor = {0.5f, 0.5f, 0.5f, 1};
    fogMode = FogMode::ExponentialSquared;
    fogDensity = 0.01f;
    fogStartDistance = 0;
    fogEndDistance = 300;
    ambientLight = {0.2f, 0.2f, 0.2f, 1};
}

} // namespace engine
