/*
 * Keeps one list of the enabled cameras, in the order they were enabled, and answers the static
 * queries from it. OnEnable adds a camera; OnDisable and the destructor take it out, so the list
 * never keeps a pointer to a destroyed camera. The camera's fields are also registered for
 * reflection here.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"

namespace engine {

ENGINE_ENUM(CameraClearFlags) {
    type.Value("Skybox", CameraClearFlags::Skybox)
        .Value("SolidColor", CameraClearFlags::SolidColor)
        .Value("Depth", CameraClearFlags::Depth)
        .Value("Nothing", CameraClearFlags::Nothing);
}
ENGINE_COMPONENT(Camera) {
    type.Base<Behaviour>()
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("depth", &Camera::depth)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("targetTexture", &Camera::targetTexture);
}
namespace {
std::vector<Camera*>& Enabled() {
    static auto* cams = new std::vector<Camera*>; // outlives cameras destroyed at exit
    return *cams;
}
} // namespace

// Covers a camera destroyed without OnDisable; erasing an absent pointer does nothing.
Camera::~Camera() { std::erase(Enabled(), this); }

void Camera::OnEnable() {
    auto& v = Enabled();
    // The search keeps a camera that is enabled twice from being listed, counted and returned
    // twice.
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void Camera::OnDisable() { std::erase(Enabled(), this); }

Camera* Camera::main() {
    // A camera marked for destruction can still be listed, so it is passed over here.
    for (Camera* c : Enabled())
        if (!c->IsDestroyRequested() && c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

void Camera::GetAllCameras(std::vector<Camera*>& out) {
    // Sorting the caller's copy leaves the shared list in enable order, which main() relies on.
    out = Enabled();
    // An insertion sort: stable like stable_sort, and with no buffer to allocate every frame.
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::size_t j = i; j > 0 && out[j]->depth < out[j - 1]->depth; --j) std::swap(out[j], out[j - 1]);
}

int Camera::allCamerasCount() { return static_cast<int>(Enabled().size()); }

} // namespace engine
