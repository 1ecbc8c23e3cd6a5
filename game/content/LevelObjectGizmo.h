#pragma once
#include <memory>

#include "engine/scene/Component.h"

namespace engine {
class Mesh;
}

// Level editing aid: the mesh an editor draws as a red wire at the object's pose. The running
// game never draws it; the component only carries the authored mesh.
class LevelObjectGizmo : public engine::Behaviour {
public:
    std::shared_ptr<engine::Mesh> gizmoMesh;

};
