#pragma once
#include "game/content/PoolManager.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/presentation/MenuMusic.h"
#include "game/presentation/SoundManager.h"
#include "game/run/BeatManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/services/GameServiceManager.h"
#include "game/services/PushManager.h"
#include "game/ui/UIManager.h"

// Each manager clears its own slot when it is destroyed. A case that keeps a manager alive past
// its scene (a Ref held elsewhere) would leave it in its slot for the next case, so tests clear
// every slot between cases as well.
inline void ClearManagerSlots() {
    DebugManager::Instance = nullptr;
    CloudManager::Instance = nullptr;
    MenuMusic::Instance = nullptr;
    SoundManager::Instance = nullptr;
    PoolManager::Instance = nullptr;
    GameManager::Instance = nullptr;
    GameplayManager::Instance = nullptr;
    LevelManager::Instance = nullptr;
    BeatManager::Instance = nullptr;
    UIManager::Instance = nullptr;
    PushManager::Instance = nullptr;
    GameServiceManager::Instance = nullptr;
}
