#pragma once
#include <memory>
#include <string>

#include "engine/render/RenderTexture.h"

namespace engine::gl {

class GlRenderer;
class OffscreenRenderer;

// Render textures on the GL renderer: the window's renderer on the desktop (its context is
// current on the main loop), or an offscreen EGL renderer of the device's own in headless runs,
// made at first use so that runs that never draw offscreen never pay for a context.
class GlTargetDevice final : public IRenderTargetDevice {
public:
    explicit GlTargetDevice(GlRenderer* windowRenderer);
    // The offscreen kind.
    GlTargetDevice();
    ~GlTargetDevice() override;

    bool CreateTarget(RenderTexture& texture, std::string* error) override;
    void ReleaseTarget(RenderTexture& texture) override;
    bool RenderCamera(Camera& camera, RenderTexture& target, std::string* error) override;
    bool ReadPixels(RenderTexture& target, std::vector<std::uint8_t>& rgb, std::string* error) override;
    bool RenderScreen(int width, int height, std::vector<std::uint8_t>& rgb, std::string* error) override;

private:
    // The renderer with its context current; null, with the reason, when there is none.
    GlRenderer* Ready(std::string* error);

    GlRenderer* m_window = nullptr;
    std::unique_ptr<OffscreenRenderer> m_offscreen;
    std::string m_offscreenError;
};

} // namespace engine::gl
