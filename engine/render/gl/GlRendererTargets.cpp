/*
 * Keeps offscreen framebuffers for the renderer, draws single cameras into them and reads their
 * pixels back. m_targets owns each one under its framebuffer name, which is also the handle that
 * callers pass to draw, read or release it. Once the handle is found, drawing and reading both end
 * with framebuffer 0 bound. The GL context that made a target has to be current for all of this.
 */
#include <cstring>

#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"

namespace engine::gl {

// Returns 0 on failure, a name GL never generates for a framebuffer, so it can stand for no
// target.
unsigned GlRenderer::CreateTarget(int width, int height, std::string* error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error) *error = "target size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return 0;
    }
    auto t = std::make_unique<Target>();
    t->width = width;
    t->height = height;
    f.GenFramebuffers(1, &t->fbo);
    f.GenRenderbuffers(1, &t->color);
    f.GenRenderbuffers(1, &t->depth);
    f.BindRenderbuffer(GL_RENDERBUFFER, t->color);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    f.BindRenderbuffer(GL_RENDERBUFFER, t->depth);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    f.BindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->color);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth);
    const GLenum status = f.CheckFramebufferStatus(GL_FRAMEBUFFER);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    const unsigned id = t->fbo;
    // Stored before the status is judged, so that ReleaseTarget can find and delete the GL objects
    // of an incomplete target. The name was copied out first because t is null after the move.
    m_targets[id] = std::move(t);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "a target of " + std::to_string(width) + "x" + std::to_string(height) + " is not complete";
        ReleaseTarget(id);
        return 0;
    }
    return id;
}

void GlRenderer::ReleaseTarget(unsigned target) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return;
    Target& t = *it->second;
    f.DeleteFramebuffers(1, &t.fbo);
    f.DeleteRenderbuffers(1, &t.color);
    f.DeleteRenderbuffers(1, &t.depth);
    m_targets.erase(it);
}

// Looks up the first entry anew each round, because ReleaseTarget erases it and an iterator held
// across the call would be invalid.
void GlRenderer::ReleaseTargets() {
    while (!m_targets.empty()) ReleaseTarget(m_targets.begin()->first);
}

bool GlRenderer::RenderCameraToTarget(Camera& camera, unsigned target, std::string* error) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) {
        if (error) *error = "no such target";
        return false;
    }
    f.BindFramebuffer(GL_FRAMEBUFFER, it->second->fbo);
    // DrawUi compares each canvas's worldCamera with this. It has to be null again after the
    // frame, or the canvases without a camera would stay hidden in later ones.
    m_only = &camera;
    RenderFrame(it->second->width, it->second->height);
    m_only = nullptr;
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (const GLenum e = f.GetError(); e != GL_NO_ERROR) {
        if (error) *error = "GL reported error " + std::to_string(e) + " while drawing the camera";
        return false;
    }
    return true;
}

bool GlRenderer::ReadTarget(unsigned target, std::vector<std::uint8_t>& rgb, std::string* error) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) {
        if (error) *error = "no such target";
        return false;
    }
    const int w = it->second->width, h = it->second->height;
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(h));
    f.BindFramebuffer(GL_FRAMEBUFFER, it->second->fbo);
    // Rows must be packed without padding to match raw. With GL's default alignment of 4, rows 5
    // pixels wide would start 16 bytes apart instead of 15, and the last would run past the
    // buffer.
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    f.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (const GLenum e = f.GetError(); e != GL_NO_ERROR) {
        if (error) *error = "GL reported error " + std::to_string(e) + " while reading the target";
        return false;
    }
    // GL reads the bottom row first.
    rgb.resize(raw.size());
    // With h = 3, output row 0 comes from raw row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(rgb.data() + static_cast<std::size_t>(y) * row, raw.data() + static_cast<std::size_t>(h - 1 - y) * row, row);
    return true;
}

} // namespace engine::gl
