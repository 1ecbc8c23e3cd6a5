/*
 * Registers the authored mesh as a field and adds no behaviour.
 */
#include "game/content/LevelObjectGizmo.h"

#include "engine/reflect/Registry.h"
#include "engine/render/Mesh.h"

ENGINE_COMPONENT(LevelObjectGizmo) { type.Base<engine::Behaviour>().Field("gizmoMesh", &LevelObjectGizmo::gizmoMesh); }
