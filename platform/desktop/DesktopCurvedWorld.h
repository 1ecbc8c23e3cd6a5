#pragma once
#include <memory>
#include <vector>

#include "engine/scene/Object.h"
#include "platform/CurvedWorld.h"

namespace engine {
class Material;
}

// Curved world as a shader parameter: the global "_CurvedWorldPivot" and every registered
// material receive the pivot's world position whenever Apply runs (once per frame by the app).
class DesktopCurvedWorld : public ICurvedWorld {
public:
    void SetPivot(engine::Transform* pivot) override;
    engine::Transform* GetPivot() const override;

    void AddMaterial(std::shared_ptr<engine::Material> material);
    // Writes the pivot into the materials; a destroyed pivot leaves them as they are.
    void Apply();

private:
    engine::Ref<engine::Transform> m_pivot;
    std::vector<std::weak_ptr<engine::Material>> m_materials;
};
