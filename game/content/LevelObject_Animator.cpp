/*
 * Extends the base restart by stopping the animator's playback, but only if
 * LevelObject_Run::Initialized accepts that animator.
 */
#include "game/content/LevelObject_Animator.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "game/content/LevelObject_Run.h"

void LevelObject_Animator::Restart() {
    LevelObject::Restart();
    if (LevelObject_Run::Initialized(animator)) animator->StopPlayback();
}

ENGINE_COMPONENT(LevelObject_Animator) {
    type.Base<LevelObject>().Field("animator", &LevelObject_Animator::animator);
}
