/*
 * Keeps a by-name registry of live render textures and the one installed device that makes, draws
 * into and releases their GPU side. A texture registers itself on construction and gains its GPU
 * side in Create. Camera::Render then finds it by name and hands it to the device.
 */
#include "engine/render/RenderTexture.h"

#include <map>

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
IRenderTargetDevice* g_device = nullptr;
std::uint64_t g_next = 1;
// The std::less<> comparator lets Find search with a string_view without building a std::string.
std::map<std::string, RenderTexture*, std::less<>>& Live() {
    static std::map<std::string, RenderTexture*, std::less<>> m;
    return m;
}
} // namespace

// The counter only rises, so a destroyed texture's name is not handed out again.
RenderTexture::RenderTexture(int width, int height, int depth)
    : m_width(width), m_height(height), m_depth(depth), m_name("RenderTexture#" + std::to_string(g_next++)) {
    Live()[m_name] = this;
}

RenderTexture::~RenderTexture() {
    Release();
    Live().erase(m_name);
}

bool RenderTexture::Create(std::string* error) {
    if (m_created) return true;
    if (m_width <= 0 || m_height <= 0 || m_width > 16384 || m_height > 16384) {
        if (error) *error = "a render texture of " + std::to_string(m_width) + "x" + std::to_string(m_height) + " is out of range";
        return false;
    }
    if (!g_device) {
        if (error) *error = "no renderer draws offscreen in this run";
        return false;
    }
    if (!g_device->CreateTarget(*this, error)) return false;
    m_created = true;
    return true;
}

void RenderTexture::Release() {
    if (!m_created) return;
    // The device call comes before the handle is zeroed, so the device still sees which target to
    // free.
    if (g_device) g_device->ReleaseTarget(*this);
    m_created = false;
    deviceHandle = 0;
}

RenderTexture* RenderTexture::Find(std::string_view name) {
    auto it = Live().find(name);
    return it == Live().end() ? nullptr : it->second;
}

void RenderTexture::SetDevice(IRenderTargetDevice* device) {
    // Targets made by the old device cannot outlive it.
    for (auto& [name, texture] : Live()) texture->Release();
    // Assigned last, because Release reaches the old device through g_device. The textures stay
    // registered but need a new Create.
    g_device = device;
}

IRenderTargetDevice* RenderTexture::device() { return g_device; }

bool Camera::Render(std::string* error) {
    RenderTexture* target = RenderTexture::Find(targetTexture);
    if (!target || !target->IsCreated()) {
        if (error) *error = "camera '" + gameObject()->name + "' has no created render texture to draw into";
        return false;
    }
    if (!g_device) {
        if (error) *error = "no renderer draws offscreen in this run";
        return false;
    }
    return g_device->RenderCamera(*this, *target, error);
}

} // namespace engine
