/*
 * Hands the pivot's world position to the shaders, both as a global vector and per registered
 * material, each time Apply runs.
 */
#include "platform/desktop/DesktopCurvedWorld.h"

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/scene/Transform.h"

void DesktopCurvedWorld::SetPivot(engine::Transform* pivot) {
    m_pivot = pivot;
    // Without a pivot nothing bends.
    if (!pivot) engine::Shader::SetGlobalVector("_CurvedWorldPivot", engine::Vector4::zero());
}

engine::Transform* DesktopCurvedWorld::GetPivot() const { return m_pivot.get(); }

// Materials are held weakly, so registering one does not keep it alive; Apply drops expired
// entries.
void DesktopCurvedWorld::AddMaterial(std::shared_ptr<engine::Material> material) {
    if (material) m_materials.push_back(material);
}

void DesktopCurvedWorld::Apply() {
    engine::Transform* pivot = m_pivot.get();
    if (!pivot) {
        engine::Shader::SetGlobalVector("_CurvedWorldPivot", engine::Vector4::zero());
        return;
    }
    const engine::Vector3 p = pivot->position();
    // The fourth component is 1 here and 0 in the vector sent without a pivot, so a pivot at the
    // world origin still differs from none.
    engine::Shader::SetGlobalVector("_CurvedWorldPivot", {p.x, p.y, p.z, 1});
    m_materials.erase(std::remove_if(m_materials.begin(), m_materials.end(),
                                     [](const std::weak_ptr<engine::Material>& w) { return w.expired(); }),
                      m_materials.end());
    for (const auto& w : m_materials)
        if (auto m = w.lock()) m->SetVector("_CurvedWorldPivot", {p.x, p.y, p.z, 1});
}
