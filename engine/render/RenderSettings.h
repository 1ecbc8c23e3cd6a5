/*
 * Holds fog and ambient light as inline statics, one copy for the whole program, so a value stays
 * set until Reset or another write replaces it.
 */
#pragma once
#include "engine/core/Color.h"

namespace engine {

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

// Scene-wide lighting and fog.
struct RenderSettings {
    static inline bool fog = false;
    static inline Color fogColor{0.5f, 0.5f, 0.5f, 1};
    static inline FogMode fogMode = FogMode::ExponentialSquared;
    static inline float fogDensity = 0.01f;
    static inline float fogStartDistance = 0;
    static inline float fogEndDistance = 300;
    static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1};

    static void Reset();
};

} // namespace engine
