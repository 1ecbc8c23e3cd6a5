/*
 * Works out how far into the level the checkpoint lies and reports it to the run when the player
 * touches its trigger. Start prefers the level held by the LevelManager and otherwise searches the
 * open scenes. The fraction must be ready before the trigger fires, because OnTriggerEnter hands
 * it on as it stands.
 */
#include "game/run/Checkpoint.h"

#include <vector>

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"


namespace {

// A level scene opened on its own has no level runtime holding it.
Level* FindAnyLevel() {
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        std::vector<engine::GameObject*> roots;
        engine::SceneManager::GetSceneAt(i).GetRootGameObjects(roots);
        for (engine::GameObject* root : roots)
            if (Level* l = root->GetComponentInChildren<Level>()) return l;
    }
    return nullptr;
}

} // namespace

// The fraction is tiles travelled over tiles in the level: z = 150 is tile 100, which in a level
// of length 200 gives 0.5. If no level is found, percentage keeps the value it had.
void Checkpoint::Start() {
    Level* level = LevelManager::Instance ? LevelManager::Instance->GetLoadedLevel() : nullptr;
    if (!level) level = FindAnyLevel();
    // A level without a length would put the checkpoint at an infinite fraction.
    if (level && level->length > 0) percentage = (transform()->position().z / 1.5f) / static_cast<float>(level->length);
}

void Checkpoint::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->gameObject()->CompareTag("Player")) return;
    if (animator) animator->SetBool("Active", true);
    if (GameplayManager::Instance) GameplayManager::Instance->HitCheckpoint(checkpointIndex, percentage);
}

// Resets only the animator; the progress recorded for the run is cleared by GameplayManager's
// restart state.
void Checkpoint::Restart() {
    if (animator) animator->SetBool("Active", false);
}

ENGINE_COMPONENT(Checkpoint) {
    type.Base<engine::Behaviour>()
        .Field("animator", &Checkpoint::animator)
        .Field("checkpointIndex", &Checkpoint::checkpointIndex)
        .Field("percentage", &Checkpoint::percentage)
        .Method("Restart", &Checkpoint::Restart);
}
