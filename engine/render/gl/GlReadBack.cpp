#include <cstring>

#include "engine/render/gl/GlRenderer.h"

namespace engine::gl {

bool GlRenderer::EnsureTarget(int width, int height, std::string* error) {
    if (m_fbo && width == m_targetWidth && height == m_targetHeight) return true;
    if (!m_fbo) {
        f.GenFramebuffers(1, &m_fbo);
        f.GenRenderbuffers(1, &m_colorRb);
        f.GenRenderbuffers(1, &m_depthRb);
    }
    f.BindRenderbuffer(GL_RENDERBUFFER, m_colorRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    f.BindRenderbuffer(GL_RENDERBUFFER, m_depthRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRb);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRb);
    const GLenum status = f.CheckFramebufferStatus(GL_FRAMEBUFFER);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "the offscreen framebuffer of " + std::to_string(width) + "x" + std::to_string(height) + " is not complete";
        return false;
    }
    m_targetWidth = width;
    m_targetHeight = height;
    return true;
}

bool GlRenderer::EnsureScaledTarget(int width, int height) {
    if (m_scaledFbo && width == m_scaledWidth && height == m_scaledHeight) return true;
    if (!m_scaledFbo) {
        f.GenFramebuffers(1, &m_scaledFbo);
        f.GenRenderbuffers(1, &m_scaledColorRb);
        f.GenRenderbuffers(1, &m_scaledDepthRb);
    }
    GLint previous = 0;
    f.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    f.BindRenderbuffer(GL_RENDERBUFFER, m_scaledColorRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    f.BindRenderbuffer(GL_RENDERBUFFER, m_scaledDepthRb);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    f.BindFramebuffer(GL_FRAMEBUFFER, m_scaledFbo);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_scaledColorRb);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_scaledDepthRb);
    const bool complete = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    f.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    m_scaledWidth = complete ? width : 0;
    m_scaledHeight = complete ? height : 0;
    return complete;
}

bool GlRenderer::RenderOffscreen(int width, int height, std::string* error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error) *error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    if (!EnsureTarget(width, height, error)) return false;
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    RenderFrame(width, height);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool GlRenderer::RenderToImage(int width, int height, Image& out, std::string* error) {
    if (!RenderOffscreen(width, height, error)) return false;
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::vector<std::uint8_t> raw(out.rgba.size());
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    f.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL reads the bottom row first.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * row,
                    raw.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    // The picture is opaque whatever alpha the draws left behind.
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    if (const GLenum e = f.GetError(); e != GL_NO_ERROR) {
        if (error) *error = "GL reported error " + std::to_string(e) + " while drawing the picture";
        return false;
    }
    return true;
}
} // namespace engine::gl
