/*
 * Serves render textures and whole-screen pictures through a GlRenderer, either the window's or an
 * offscreen one made on demand. Each operation first asks Ready for the renderer and gives up with
 * its reason if there is none. Between calls, a texture's deviceHandle carries the renderer's name
 * for its target. Drawing runs with Screen set to the size of the picture.
 */
#include "engine/render/gl/GlTargetDevice.h"

#include "engine/input/Screen.h"
#include "engine/render/gl/OffscreenRenderer.h"

namespace engine::gl {

namespace {

// The UI lays out for the screen; a picture of another size is laid out for its own.
class ScreenSizeFor {
public:
    // The members take the old size before the body replaces it, and the destructor puts it back
    // on every way out of the caller's scope, failures included.
    ScreenSizeFor(int width, int height) : m_width(Screen::width), m_height(Screen::height) {
        Screen::SetResolution(width, height);
    }
    ~ScreenSizeFor() { Screen::SetResolution(m_width, m_height); }

private:
    int m_width, m_height;
};

} // namespace

GlTargetDevice::GlTargetDevice(GlRenderer* windowRenderer) : m_window(windowRenderer) {}
GlTargetDevice::GlTargetDevice() = default;

// m_offscreen is destroyed only after this body has run, so its renderer still exists while the
// device is detached.
GlTargetDevice::~GlTargetDevice() {
    // Targets go while the renderer that made them is there.
    if (RenderTexture::device() == this) RenderTexture::SetDevice(nullptr);
}

GlRenderer* GlTargetDevice::Ready(std::string* error) {
    if (m_window) return m_window;
    if (!m_offscreen && m_offscreenError.empty()) {
        m_offscreen = OffscreenRenderer::Create(&m_offscreenError);
        // The stored text also marks that creation was tried. If it stayed empty, the test above
        // would try to make a context again on every call.
        if (!m_offscreen && m_offscreenError.empty()) m_offscreenError = "no offscreen renderer";
    }
    if (!m_offscreen) {
        if (error) *error = "no offscreen OpenGL context: " + m_offscreenError;
        return nullptr;
    }
    if (!m_offscreen->context().MakeCurrent()) {
        if (error) *error = "the offscreen GL context cannot be made current";
        return nullptr;
    }
    return &m_offscreen->renderer();
}

bool GlTargetDevice::CreateTarget(RenderTexture& texture, std::string* error) {
    GlRenderer* r = Ready(error);
    if (!r) return false;
    const unsigned id = r->CreateTarget(texture.width(), texture.height(), error);
    // A failed creation stores 0 here, which ReleaseTarget takes as nothing to release.
    texture.deviceHandle = id;
    return id != 0;
}

void GlTargetDevice::ReleaseTarget(RenderTexture& texture) {
    // Returning before Ready also keeps the release of a texture without a target from creating an
    // offscreen context.
    if (!texture.deviceHandle) return;
    if (GlRenderer* r = Ready(nullptr)) r->ReleaseTarget(static_cast<unsigned>(texture.deviceHandle));
    texture.deviceHandle = 0;
}

bool GlTargetDevice::RenderCamera(Camera& camera, RenderTexture& target, std::string* error) {
    GlRenderer* r = Ready(error);
    if (!r) return false;
    ScreenSizeFor size(target.width(), target.height());
    return r->RenderCameraToTarget(camera, static_cast<unsigned>(target.deviceHandle), error);
}

bool GlTargetDevice::ReadPixels(RenderTexture& target, std::vector<std::uint8_t>& rgb, std::string* error) {
    GlRenderer* r = Ready(error);
    if (!r) return false;
    return r->ReadTarget(static_cast<unsigned>(target.deviceHandle), rgb, error);
}

bool GlTargetDevice::RenderScreen(int width, int height, std::vector<std::uint8_t>& rgb, std::string* error) {
    GlRenderer* r = Ready(error);
    if (!r) return false;
    Image image;
    {
        ScreenSizeFor size(width, height);
        if (!r->RenderToImage(width, height, image, error)) return false;
    }
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Alpha is dropped by stepping 4 bytes in and 3 out: the second pixel moves from bytes 4 to 6
    // of the image to bytes 3 to 5 of rgb.
    for (std::size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
        rgb[j] = image.rgba[i];
        rgb[j + 1] = image.rgba[i + 1];
        rgb[j + 2] = image.rgba[i + 2];
    }
    return true;
}

} // namespace engine::gl
