#pragma once

namespace engine {

// What the device can draw.
struct SystemInfo {
    // Shader model times ten (50 = model 5.0); tests and the quality logic set it.
    static inline int graphicsShaderLevel = 50;
};

} // namespace engine
