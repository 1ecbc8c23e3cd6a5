/*
 * Passes a parameterless call on to the run's ShowCheckpointPopup, and does nothing when no
 * GameplayManager exists.
 */
#include "game/run/CheckCheckpointState.h"

#include "engine/reflect/Registry.h"
#include "game/run/GameplayManager.h"

void CheckCheckpointState::CheckState() {
    if (GameplayManager::Instance) GameplayManager::Instance->ShowCheckpointPopup();
}

ENGINE_COMPONENT(CheckCheckpointState) {
    type.Base<engine::Behaviour>().Method("CheckState", &CheckCheckpointState::CheckState);
}
