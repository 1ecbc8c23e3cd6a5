/*
 * Draws frames into framebuffers owned by the renderer and brings the pixels back to the CPU as an
 * image or a PNG file. RenderOffscreen sizes the target through EnsureTarget and runs RenderFrame
 * in it; RenderToImage and RenderToPng build on that and fetch the pixels with ReadRows. The
 * offscreen calls leave framebuffer 0 bound, so whoever reads back has to bind m_fbo again first.
 * EnsureScaledTarget keeps a second framebuffer, which RenderFrame uses in the middle of a frame.
 */
#include <algorithm>
#include <cstring>

#include "engine/render/gl/GlRendererParts.h"

namespace engine::gl {

// Keeps one framebuffer and gives its renderbuffers new storage when the size changes, so the GL
// names stay the same. It leaves framebuffer 0 bound, and callers bind m_fbo themselves
// afterwards.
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
    // RenderFrame calls this while the caller's framebuffer is bound and draws the finished
    // picture there, so the binding has to be put back before returning.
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
    // A size of 0 after a failure never matches a real request, so the next call tries again.
    // Meanwhile the false result makes RenderFrame draw the world at full size.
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

bool GlRenderer::RenderBareOffscreen(int width, int height, std::string* error) {
    if (!EnsureTarget(width, height, error)) return false;
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    f.Viewport(0, 0, width, height);
    // glClear obeys the depth mask, so writing must be on or the depth buffer would keep its old
    // values.
    f.DepthMask(GL_TRUE);
    f.ClearColor(0, 0, 0, 1);
    f.ClearDepth(1.0);
    f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.Disable(GL_DEPTH_TEST);
    f.Disable(GL_BLEND);
    f.UseProgram(m_programs->ui);
    f.Uniform2f(m_programs->uiScreen, static_cast<float>(width), static_cast<float>(height));
    f.Uniform1i(m_programs->uiTexMode, 0);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Two triangles over the whole target, each vertex being x, y in pixels, u, v and r, g, b, a.
    // These eight floats must match the layout that Setup gives m_uiVao.
    const float quad[] = {0, 0, 0, 0, 0.2f, 0.3f, 0.4f, 1, w, 0, 1, 0, 0.2f, 0.3f, 0.4f, 1, w, h, 1, 1, 0.2f, 0.3f, 0.4f, 1,
                          0, 0, 0, 0, 0.2f, 0.3f, 0.4f, 1, w, h, 1, 1, 0.2f, 0.3f, 0.4f, 1, 0, h, 0, 1, 0.2f, 0.3f, 0.4f, 1};
    f.BindVertexArray(m_uiVao);
    f.BindBuffer(GL_ARRAY_BUFFER, m_uiVbo);
    f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof quad), quad, GL_STREAM_DRAW);
    f.DrawArrays(GL_TRIANGLES, 0, 6);
    f.BindVertexArray(0);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Reads from whatever framebuffer is bound; out must have room for width * rows * 4 bytes.
void GlRenderer::ReadRows(int width, int height, int first, int rows, std::uint8_t* out) {
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL reads the bottom row first: the band is read as it lies, then turned over in place.
    f.ReadPixels(0, height - first - rows, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, out);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // The two indexes meet in the middle, so the centre row of an odd count stays where it is.
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(out + static_cast<std::size_t>(top) * row, out + static_cast<std::size_t>(top + 1) * row,
                         out + static_cast<std::size_t>(bottom) * row);
    // The picture is opaque whatever alpha the draws left behind.
    const std::size_t bytes = row * static_cast<std::size_t>(rows);
    for (std::size_t i = 3; i < bytes; i += 4) out[i] = 255;
}

bool GlRenderer::RenderToImage(int width, int height, Image& out, std::string* error) {
    if (!RenderOffscreen(width, height, error)) return false;
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    ReadRows(width, height, 0, height, out.rgba.data());
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL keeps an error until it is asked for, so one left by an earlier call on this context is
    // reported here too. The image has already been filled by then.
    if (const GLenum e = f.GetError(); e != GL_NO_ERROR) {
        if (error) *error = "GL reported error " + std::to_string(e) + " while drawing the picture";
        return false;
    }
    return true;
}

bool GlRenderer::RenderToPng(const std::string& path, int width, int height, std::string* error) {
    if (!RenderOffscreen(width, height, error)) return false;
    // Asking before the read-back clears drawing errors away, so that the check in the band
    // callback speaks for the reading.
    if (const GLenum e = f.GetError(); e != GL_NO_ERROR) {
        if (error) *error = "GL reported error " + std::to_string(e) + " while drawing the picture";
        return false;
    }
    // The framebuffer must stay bound until WritePngBands returns, because its callback reads each
    // band from it.
    f.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    const bool written = WritePngBands(
        path, width, height,
        [&](int first, int rows, std::uint8_t* out) {
            ReadRows(width, height, first, rows, out);
            return f.GetError() == GL_NO_ERROR;
        },
        error);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return written;
}
} // namespace engine::gl
