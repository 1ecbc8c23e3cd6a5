/*
 * Claims the shared instance and makes enableDebugMode the master switch: with it off, Initialize
 * clears the other two flags whatever the scene authored.
 */
#include "game/frame/DebugManager.h"

#include "engine/reflect/Registry.h"

void DebugManager::Initialize() {
    Instance = this;
    if (!enableDebugMode) {
        disablePauseIngame = false;
        spectatorMode = false;
    }
}

// Each canvas flips from its own state, so a mixed set stays mixed.
void DebugManager::ToggleHUD() {
    for (auto& canvas : hudCanvases)
        if (canvas) canvas->SetActive(!canvas->activeSelf());
}

ENGINE_COMPONENT(DebugManager) {
    type.Base<Manager>()
        .Field("hudCanvases", &DebugManager::hudCanvases)
        .Field("enableDebugMode", &DebugManager::enableDebugMode)
        .Field("disablePauseIngame", &DebugManager::disablePauseIngame)
        .Field("spectatorMode", &DebugManager::spectatorMode)
        .Method("ToggleHUD", &DebugManager::ToggleHUD);
}
