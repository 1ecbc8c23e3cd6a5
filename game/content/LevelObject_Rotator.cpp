/*
 * Asks the level manager for one turn when the player's collider is reported to HitTrigger. The
 * call comes from a separate trigger component, and the latch set here holds until Restart.
 */
#include "game/content/LevelObject_Rotator.h"

#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/content/LevelObject_Run.h"
#include "game/run/LevelManager.h"

void LevelObject_Rotator::HitTrigger(engine::Collider* col) {
    // The latch is tested first, so further contacts in the same run neither repeat the sound nor
    // turn the level again.
    if (rotated || !col || !col->gameObject()->CompareTag("Player")) return;
    rotated = true;
    LevelObject_Run::QueueSound("sfx_rotate", nullptr);
    // The enum's number is what gets passed: 0 for left, 1 for right.
    if (LevelManager::Instance) LevelManager::Instance->RotateLevel(static_cast<int>(direction));
}

void LevelObject_Rotator::Restart() {
    LevelObject::Restart();
    rotated = false;
}

ENGINE_ENUM_NAMED(LevelObject_Rotator::Direction, "LevelObject_Rotator.Direction") {
    type.Value("left", LevelObject_Rotator::Direction::left).Value("right", LevelObject_Rotator::Direction::right);
}

ENGINE_COMPONENT(LevelObject_Rotator) {
    type.Base<LevelObject>()
        .Field("direction", &LevelObject_Rotator::direction)
        .Field("rotated", &LevelObject_Rotator::rotated);
}
