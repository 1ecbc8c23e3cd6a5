#pragma once
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "game/frame/Manager.h"

// Developer switches, all authored in the start-up scene.
class DebugManager : public Manager {
public:
    static inline DebugManager* Instance = nullptr;
    // The slot empties with its manager, so nothing reaches a manager whose scene is gone.
    ~DebugManager() override { if (Instance == this) Instance = nullptr; }

    // Canvas objects the debug HUD toggle switches on and off.
    std::vector<engine::Ref<engine::GameObject>> hudCanvases;
    bool enableDebugMode = false;
    bool disablePauseIngame = false;
    bool spectatorMode = false;

    void Initialize() override;
    void ToggleHUD();

};
