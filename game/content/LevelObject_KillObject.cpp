/*
 * Starts the block's animation when it lands and sets it back to inactive on a restart, provided
 * that the animator has been initialized by then.
 */
#include "game/content/LevelObject_KillObject.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "game/content/LevelObject_Run.h"

void LevelObject_KillObject::ObjectInPlace() {
    inPlace = true;
    if (animator) animator->SetBool("Active", true);
}

void LevelObject_KillObject::Restart() {
    LevelObject::Restart();
    if (LevelObject_Run::Initialized(animator)) animator->SetBool("Active", false);
}

ENGINE_COMPONENT(LevelObject_KillObject) {
    type.Base<LevelObject>().Field("animator", &LevelObject_KillObject::animator);
}
