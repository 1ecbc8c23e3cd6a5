/*
 * Registers the renderer types for reflection and settles which material and values a renderer
 * draws with. Slot 0 is the material that the setter, material() and the effective getters all
 * work on.
 */
#include "engine/render/Renderer.h"

#include "engine/reflect/Registry.h"

namespace engine {

ENGINE_COMPONENT(Renderer) {
    type.Base<Behaviour>()
        .Field("sharedMaterials", &Renderer::sharedMaterials)
        .Field("sortingLayerName", &Renderer::sortingLayerName)
        .Field("sortingOrder", &Renderer::sortingOrder);
}
ENGINE_COMPONENT(MeshRenderer) { type.Base<Renderer>(); }

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(m));
    else
        sharedMaterials[0] = std::move(m);
}

std::shared_ptr<Material> Renderer::material() {
    if (sharedMaterials.empty() || !sharedMaterials[0]) return nullptr;
    // Slot 0 still holds our copy, so repeated calls return the same one. Once SetSharedMaterial
    // puts another material there, this test fails and a fresh copy is made.
    if (m_instance && sharedMaterials[0] == m_instance) return m_instance;
    m_instance = std::make_shared<Material>(*sharedMaterials[0]);
    sharedMaterials[0] = m_instance;
    return m_instance;
}

float Renderer::GetEffectiveFloat(const std::string& property) const {
    float v;
    // v has no initial value and is read only when the block reports a hit.
    if (m_block.TryGetFloat(property, v)) return v;
    auto m = sharedMaterial();
    return m ? m->GetFloat(property) : 0.0f;
}

Color Renderer::GetEffectiveColor(const std::string& property) const {
    Color c;
    if (m_block.TryGetColor(property, c)) return c;
    auto m = sharedMaterial();
    return m ? m->GetColor(property) : Color::clear();
}

} // namespace engine
