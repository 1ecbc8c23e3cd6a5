/*
 * Switches the portal's animation on when the object lands and off again on a restart.
 */
#include "game/content/LevelObject_EndPortal.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "game/content/LevelObject_Run.h"

void LevelObject_EndPortal::ObjectInPlace() {
    inPlace = true;
    if (portalAnimator) portalAnimator->SetBool("Active", true);
}

void LevelObject_EndPortal::Restart() {
    LevelObject::Restart();
    // A restart can reach an animator that is unset or not yet initialized, and both are passed
    // over.
    if (LevelObject_Run::Initialized(portalAnimator)) portalAnimator->SetBool("Active", false);
}

ENGINE_COMPONENT(LevelObject_EndPortal) {
    type.Base<LevelObject>().Field("portalAnimator", &LevelObject_EndPortal::portalAnimator);
}
