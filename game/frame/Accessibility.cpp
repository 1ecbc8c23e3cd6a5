#include "game/frame/Accessibility.h"

#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"

bool Accessibility::ReducedMotion() {
    const GameManager* gm = GameManager::Instance;
    return gm && gm->playerStats && gm->playerStats->reducedMotion();
}
