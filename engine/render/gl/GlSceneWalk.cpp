/*
 * Turns the loaded scenes into the flat list of draw items, m_items. An explicit stack walks each
 * hierarchy parent first, and the particle systems, trails and mesh renderers it meets become
 * items with a model matrix, a world centre and the choices Shade makes from their material.
 * Components with nothing to draw, or that Shade turns down, leave no item. Normal matrices are
 * filled in last, in one pass over the items that were kept.
 */
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/gl/GlRendererParts.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"

namespace engine::gl {

namespace {

// The soft dot particles draw with when their system has no material of its own.
const std::string kDefaultParticleTexture = "Effects/SoftParticle";

} // namespace

void GlRenderer::CollectDrawItems() {
    m_items.clear();
    // Fetched once per walk, so that all items are shaded with the same bend and level of detail.
    const WorldShading world = FrameShading();
    // Colour, queue and shader choices of a renderer's first material with its property block;
    // false when the shader is not drawn at this level of detail.
    auto shade = [&](const Renderer& r, const Material& material, DrawItem& item) { return Shade(r, material, item, world); };
    std::vector<GameObject*> roots;
    std::vector<Transform*> stack;
    for (int s = 0; s < SceneManager::sceneCount(); ++s) {
        Scene scene = SceneManager::GetSceneAt(s);
        if (!scene.isLoaded()) continue;
        roots.clear();
        scene.GetRootGameObjects(roots);
        stack.clear();
        // Pushed in reverse so that the first root is popped first. Children are pushed the same
        // way below, so items are collected in hierarchy order.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back((*it)->transform());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            GameObject* go = t->gameObject();
            // Leaving here drops the whole subtree, because children are pushed only at the end of
            // the loop body. The canvas test below does the same for everything under a canvas.
            if (!go || !go->activeInHierarchy() || go->IsDestroyRequested()) continue;
            // Screen-space canvases draw as UI, not in the world.
            if (go->GetComponent<Canvas>()) continue;
            for (const auto& c : go->components()) {
                if (c->IsDestroyRequested()) continue;
                if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) {
                    if (ps->particleCount() == 0) continue;
                    DrawItem item;
                    item.particles = ps;
                    item.model = t->localToWorldMatrix();
                    item.center = t->position();
                    item.color = Color::white();
                    item.transparent = true;
                    item.lit = 0;
                    item.queue = 3000;
                    // The engine's soft dot, when the art build has made it; a renderer beside the
                    // system lends it its material's colour, picture and order instead.
                    if (!m_defaultParticleTried) {
                        m_defaultParticle = TextureIfPresent(kDefaultParticleTexture, m_defaultParticleMode);
                        // The flag, not the texture id, records the attempt, so a picture that was
                        // not found is not looked up again for each system and frame.
                        m_defaultParticleTried = true;
                    }
                    item.texture = m_defaultParticle;
                    item.texMode = m_defaultParticleMode;
                    // A MeshRenderer on the same object does not count here: its material belongs
                    // to the mesh, which gets an item of its own from this same loop.
                    if (auto* r = go->GetComponent<Renderer>(); r && r->sharedMaterial() && !dynamic_cast<MeshRenderer*>(r)) {
                        if (!shade(*r, *r->sharedMaterial(), item)) continue;
                        if (!item.texture) item.texture = m_defaultParticle, item.texMode = m_defaultParticleMode;
                        // Set again because Shade fills the same item and may have replaced the
                        // values chosen above with the material's.
                        item.transparent = true;
                        item.lit = 0;
                        item.bend = Vector4::zero();
                    }
                    m_items.push_back(item);
                    continue;
                }
                if (auto* trail = dynamic_cast<TrailRenderer*>(c.get())) {
                    if (!trail->enabled() || trail->positionCount() < 2) continue;
                    DrawItem item;
                    item.trail = trail;
                    // Trail points are taken as world positions already, so the object's own
                    // transform must not be applied to them a second time.
                    item.model = Matrix4x4::identity();
                    // The last point stands for the whole trail as its centre; the count test
                    // above keeps the index valid.
                    item.center = trail->GetPosition(trail->positionCount() - 1);
                    if (auto material = trail->sharedMaterial())
                        if (!shade(*trail, *material, item)) continue;
                    item.transparent = true;
                    item.lit = 0;
                    item.bend = Vector4::zero();
                    m_items.push_back(item);
                    continue;
                }
                auto* r = dynamic_cast<MeshRenderer*>(c.get());
                if (!r || !r->enabled()) continue;
                auto* filter = go->GetComponent<MeshFilter>();
                auto material = r->sharedMaterial();
                if (!filter || !material) continue;
                MeshBuffers* buffers = Buffers(filter->mesh());
                if (!buffers) continue;
                DrawItem item;
                item.buffers = buffers;
                item.model = t->localToWorldMatrix();
                // The centre of the bounds rather than the object's origin, which may lie far from
                // the geometry. A mesh with its bounds centre at (0, 2, 0) on an unrotated,
                // unscaled object at (5, 0, 0) gets (5, 2, 0).
                item.center = item.model.MultiplyPoint3x4(filter->mesh()->bounds().center);
                if (!shade(*r, *material, item)) continue;
                m_items.push_back(item);
            }
            const auto& children = t->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
    }
    for (DrawItem& item : m_items) detail::NormalMatrix(item.model, item.normal);
}
} // namespace engine::gl
