#pragma once
#include <memory>
#include <string>

#include "engine/render/FrameRenderer.h"
#include "engine/render/gl/EglContext.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/PngImage.h"

namespace engine::gl {

// The renderer on a context of its own with no window (EGL surfaceless): screenshots of
// headless runs, share pictures, tests. Each call makes its context current first.
class OffscreenRenderer final : public FrameRenderer {
public:
    // Null, with the reason in `error`, when no EGL context or renderer can be made.
    static std::unique_ptr<OffscreenRenderer> Create(std::string* error);
    ~OffscreenRenderer() override;

    // One frame into the offscreen framebuffer (not read back).
    void RenderFrame(int width, int height) override;
    bool WritePicture(const std::string& path, int width, int height, std::string* error) override {
        return RenderToPng(path, width, height, error);
    }

    // The loaded scenes and UI as a picture of width × height.
    bool Render(int width, int height, Image& out, std::string* error);
    // The same, written to a PNG file.
    bool RenderToPng(const std::string& path, int width, int height, std::string* error);

    GlRenderer& renderer() { return *m_renderer; }
    EglContext& context() { return *m_context; }

private:
    OffscreenRenderer() = default;
    std::unique_ptr<EglContext> m_context;
    std::unique_ptr<GlRenderer> m_renderer;
};

} // namespace engine::gl
