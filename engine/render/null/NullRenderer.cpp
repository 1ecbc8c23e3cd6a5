/*
 * Stands in for a drawing renderer by recording frames and working out on request what one would
 * have drawn. RenderFrame only stores the size and marks the counts stale; the next lastCounts
 * call walks cameras, loaded scenes and canvases once and keeps the result until another frame.
 * World draws are counted once over the scenes and then multiplied by the number of cameras.
 */
#include "engine/render/null/NullRenderer.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderTable.h"
#include "engine/render/TrailRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {

// Other clear flags keep what earlier cameras drew, so such a camera does not hide them.
bool Clears(const Camera& c) {
    return c.clearFlags == CameraClearFlags::SolidColor || c.clearFlags == CameraClearFlags::Skybox;
}

bool DrawsToScreen(const Camera* c) {
    return c && !c->IsDestroyRequested() && c->isActiveAndEnabled() && c->targetTexture.empty();
}

} // namespace

// Adds the draws of one object and its descendants. An early return leaves out the whole subtree,
// so an inactive parent or a canvas also hides its children from the count.
void NullRenderer::CountWorld(GameObject& go, int& opaque, int& transparent) {
    if (!go.activeInHierarchy() || go.IsDestroyRequested()) return;
    // Screen-space canvases draw as UI, not in the world.
    if (go.GetComponent<Canvas>()) return;
    for (const auto& c : go.components()) {
        if (c->IsDestroyRequested()) continue;
        if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) {
            if (ps->particleCount() > 0) ++transparent;
        } else if (auto* trail = dynamic_cast<TrailRenderer*>(c.get())) {
            // A ribbon needs two points to span a segment.
            if (trail->enabled() && trail->positionCount() >= 2) ++transparent;
        } else if (auto* r = dynamic_cast<MeshRenderer*>(c.get()); r && r->enabled()) {
            auto* filter = go.GetComponent<MeshFilter>();
            const auto material = r->sharedMaterial();
            if (!filter || !material || !filter->mesh() || filter->mesh()->triangles.empty()) continue;
            const ShaderInfo shader = ShaderTable::For(material->shader());
            // Skips this component only; the object's other components and its children are still
            // counted.
            if (shader.lod > Shader::globalMaximumLOD) continue;
            // Either sign is enough: a queue of 2500 or higher, or a shader marked transparent.
            // Queue 2499 with an unmarked shader counts as opaque.
            const bool blended = material->GetRenderQueue() >= 2500 || shader.Has(ShaderInfo::transparent);
            ++(blended ? transparent : opaque);
        }
    }
    for (Transform* child : go.transform()->children())
        if (GameObject* g = child->gameObject()) CountWorld(*g, opaque, transparent);
}

void NullRenderer::RenderFrame(int width, int height) {
    ++m_frames;
    m_width = width;
    m_height = height;
    m_counted = false;
}

// Counts at most once per frame. Since m_counted starts out true, a call before the first frame
// returns zeros without touching the scenes.
const NullRenderer::Counts& NullRenderer::lastCounts() {
    if (!m_counted) Count();
    m_counted = true;
    return m_counts;
}

void NullRenderer::Count() {
    m_counts = {};
    Camera::GetAllCameras(m_cameras);
    std::size_t first = 0;
    // Ends on the last clearing camera, which wipes what those before it drew. With clear, keep,
    // clear, keep, `first` is 2 and two cameras count; with no clearing camera it stays 0 and all
    // screen cameras count.
    for (std::size_t i = 0; i < m_cameras.size(); ++i)
        if (DrawsToScreen(m_cameras[i]) && Clears(*m_cameras[i])) first = i;
    for (std::size_t i = first; i < m_cameras.size(); ++i)
        if (DrawsToScreen(m_cameras[i])) ++m_counts.cameras;
    if (m_counts.cameras > 0) {
        int opaque = 0, transparent = 0;
        for (int s = 0; s < SceneManager::sceneCount(); ++s) {
            Scene scene = SceneManager::GetSceneAt(s);
            if (!scene.isLoaded()) continue;
            m_roots.clear();
            scene.GetRootGameObjects(m_roots);
            for (GameObject* root : m_roots) CountWorld(*root, opaque, transparent);
        }
        // Every counted camera is taken to draw the whole world: 3 opaque draws seen by 2 cameras
        // make 6.
        m_counts.opaqueDraws = opaque * m_counts.cameras;
        m_counts.transparentDraws = transparent * m_counts.cameras;
    }
    m_canvases.clear();
    Canvas::GetRootCanvases(m_canvases);
    for (Canvas* canvas : m_canvases) {
        // A canvas with a world camera is not part of the screen's UI. Canvases count even when no
        // camera draws.
        if (!canvas || canvas->IsDestroyRequested() || !canvas->isActiveAndEnabled() || canvas->worldCamera.get()) continue;
        ++m_counts.canvases;
        m_counts.graphics += static_cast<int>(canvas->graphics().size());
    }
}

bool NullRenderer::WritePicture(const std::string&, int, int, std::string* error) {
    if (error) *error = "the null renderer draws no pictures";
    return false;
}

} // namespace engine
