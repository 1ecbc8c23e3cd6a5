/*
 * Draws without a window by pairing an EglContext with the GlRenderer that works through it.
 * Create builds both or returns null, and each drawing method makes the context current before
 * handing the work to the renderer.
 */
#include "engine/render/gl/OffscreenRenderer.h"

namespace engine::gl {

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::Create(std::string* error) {
    std::unique_ptr<OffscreenRenderer> r(new OffscreenRenderer());
    r->m_context = EglContext::Create(error);
    if (!r->m_context) return nullptr;
    std::string why;
    // The renderer's reason is collected in `why` so that it can be reported with a prefix that
    // tells it apart from a context failure.
    r->m_renderer = GlRenderer::Create(&EglContext::GetProc, &why);
    if (!r->m_renderer) {
        if (error) *error = "the offscreen GL context cannot draw: " + why;
        return nullptr;
    }
    return r;
}

OffscreenRenderer::~OffscreenRenderer() {
    // GL objects go while their context is current.
    if (m_context && m_renderer) m_context->MakeCurrent();
    m_renderer.reset();
}

// Has no way to report an error: when the context cannot be made current, the frame is skipped.
void OffscreenRenderer::RenderFrame(int width, int height) {
    if (m_context->MakeCurrent()) m_renderer->RenderOffscreen(width, height, nullptr);
}

bool OffscreenRenderer::Render(int width, int height, Image& out, std::string* error) {
    if (!m_context->MakeCurrent()) {
        if (error) *error = "the offscreen GL context cannot be made current";
        return false;
    }
    return m_renderer->RenderToImage(width, height, out, error);
}

bool OffscreenRenderer::RenderToPng(const std::string& path, int width, int height, std::string* error) {
    if (!m_context->MakeCurrent()) {
        if (error) *error = "the offscreen GL context cannot be made current";
        return false;
    }
    return m_renderer->RenderToPng(path, width, height, error);
}

} // namespace engine::gl
