#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace engine {

// Draws its object with materials. `sharedMaterials` are shared with every renderer that holds
// them: changing one changes all. `material()` first turns slot 0 into this renderer's own copy.
class Renderer : public Behaviour {
public:
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    // Draw order among transparent renderers: layer by name, then order within it.
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;

    std::shared_ptr<Material> sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own instance of slot 0, made on first use (and again after a new shared
    // material is assigned); null when there is no material.
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> m) { SetSharedMaterial(std::move(m)); }

    // Values laid over the materials for this renderer alone (animation writes here).
    MaterialPropertyBlock& propertyBlock() { return m_block; }
    const MaterialPropertyBlock& propertyBlock() const { return m_block; }
    void SetPropertyBlock(const MaterialPropertyBlock& b) { m_block = b; }
    // The float as drawn: the property block first, then the first material.
    float GetEffectiveFloat(const std::string& property) const;
    Color GetEffectiveColor(const std::string& property) const;


private:
    std::shared_ptr<Material> m_instance;
    MaterialPropertyBlock m_block;
};

class MeshRenderer : public Renderer {
public:
};

} // namespace engine
