#pragma once
#include "engine/animation/Animator.h"

// The delayed show and hide of one animated menu or popup element (MenuAnimation,
// PopupAnimation): its animator's bool "Active" means shown.
namespace ShowHide {

inline void SetShown(engine::Animator* animator, bool shown) {
    if (animator) animator->SetBool("Active", shown);
}

// Shows (in) or hides at once, or, with a delay, once `timer` has run it out (a show first
// hides). The seconds the move takes, delay included.
inline float Start(engine::Animator* animator, bool in, float delay, float duration, float& timer) {
    if (delay != 0) {
        if (in) SetShown(animator, false);
        timer = delay;
    } else {
        SetShown(animator, in);
    }
    return delay + duration;
}

// Runs the pending show, else the pending hide, down by dt.
inline void Step(engine::Animator* animator, float dt, float& inTimer, float& outTimer) {
    if (inTimer > 0) {
        inTimer -= dt;
        if (inTimer <= 0) {
            SetShown(animator, true);
            inTimer = 0;
        }
    } else if (outTimer > 0) {
        outTimer -= dt;
        if (outTimer <= 0) {
            SetShown(animator, false);
            outTimer = 0;
        }
    }
}

} // namespace ShowHide
