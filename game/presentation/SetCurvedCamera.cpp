/*
 * Picks a transform at start and hands it to the curved world as its pivot. The presence of a
 * GameManager decides whether the main camera or the edit camera is used.
 */
#include "game/presentation/SetCurvedCamera.h"

#include "engine/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "game/frame/GameManager.h"
#include "platform/CurvedWorld.h"
#include "platform/Platform.h"

void SetCurvedCamera::Start() {
    ICurvedWorld* world = curvedWorld ? curvedWorld : Platform::curvedWorld;
    if (!world) return;
    engine::Transform* pivot = nullptr;
    if (GameManager::Instance) {
        if (engine::Camera* cam = engine::Camera::main()) pivot = cam->transform();
    } else if (engine::GameObject* edit = engine::GameObject::Find("EditCamera")) {
        pivot = edit->transform();
    }
    // Called even when no camera was found, and then passes null.
    world->SetPivot(pivot);
}

ENGINE_COMPONENT(SetCurvedCamera) { type.Base<engine::Behaviour>(); }
