/*
 * Alternates a landed tile between shown and hidden on a game-time countdown. ObjectInPlace starts
 * the cycle in the visible phase; each time the countdown expires, Update flips the animator's
 * flag, loads the length of the next phase and counts one toggle.
 */
#include "game/content/LevelObject_Disappearing.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "game/content/LevelObject_Run.h"

void LevelObject_Disappearing::ObjectInPlace() {
    inPlace = true;
    hideNext = true;
    timer = timeVisible;
    toggleCount = 0;
    visibleInLevel = true;
}

void LevelObject_Disappearing::Update() {
    // A hide and a show count separately: with toggleIterations 3 the tile hides, shows, hides and
    // stays hidden, and with 0 it never toggles. The timer must be positive to run, so a phase
    // length of zero also ends the cycle.
    if (!visibleInLevel || toggleCount >= toggleIterations || !(timer > 0)) return;
    timer -= LevelObject_Run::GameTime();
    if (timer > 0) return;
    if (hideNext) {
        timer = timeInvisible;
        hideNext = false;
        ++toggleCount;
        if (tileAnimator) tileAnimator->SetBool("Hide", true);
    } else {
        timer = timeVisible;
        hideNext = true;
        ++toggleCount;
        if (tileAnimator) tileAnimator->SetBool("Hide", false);
    }
}

void LevelObject_Disappearing::Restart() {
    LevelObject::Restart();
    visibleInLevel = false;
    hideNext = true;
    timer = timeVisible;
    toggleCount = 0;
}

ENGINE_COMPONENT(LevelObject_Disappearing) {
    type.Base<LevelObject>()
        .Field("tileAnimator", &LevelObject_Disappearing::tileAnimator)
        .Field("timeVisible", &LevelObject_Disappearing::timeVisible)
        .Field("timeInvisible", &LevelObject_Disappearing::timeInvisible)
        .Field("toggleIterations", &LevelObject_Disappearing::toggleIterations)
        .Runtime("toggleCount", &LevelObject_Disappearing::toggleCount)
        .Field("visibleInLevel", &LevelObject_Disappearing::visibleInLevel)
        .Runtime("timer", &LevelObject_Disappearing::timer)
        .Field("hideNext", &LevelObject_Disappearing::hideNext);
}
