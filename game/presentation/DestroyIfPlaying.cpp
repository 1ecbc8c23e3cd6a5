/*
 * Destroys its own object in Awake if a GameManager instance exists by then; otherwise the object
 * stays.
 */
#include "game/presentation/DestroyIfPlaying.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/frame/GameManager.h"

void DestroyIfPlaying::Awake() {
    if (GameManager::Instance) engine::Object::Destroy(gameObject());
}

ENGINE_COMPONENT(DestroyIfPlaying) { type.Base<engine::Behaviour>(); }
