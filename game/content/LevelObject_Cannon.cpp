/*
 * Counts down a firing delay in game time, but only while the cannon is in place and the game is
 * playing; in other game states the animator is frozen through its speed. The shot on landing
 * leaves the timer alone. The delay is computed in Awake and Restart, so a tempo changed later
 * takes effect at the next Restart.
 */
#include "game/content/LevelObject_Cannon.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "game/content/LevelObject_Run.h"
#include "game/run/Level.h"

namespace {
// At 120 beats per minute a beat lasts 60 / 120 = 0.5 s, which makes FireDelay 3 s. A tempo of
// zero or less also gives 0.5 s and avoids the division.
float BeatSeconds(const engine::Ref<Level>& level) {
    const float bpm = level ? level->levelBPM : 120.0f;
    return bpm > 0 ? 60.0f / bpm : 0.5f;
}
} // namespace

float LevelObject_Cannon::FireDelay() const { return BeatSeconds(level) * kBeatsBeforeFire; }

void LevelObject_Cannon::Awake() {
    LevelObject::Awake();
    timer = FireDelay();
}

void LevelObject_Cannon::Update() {
    const GameplayState state = LevelObject_Run::State();
    if (inPlace && state == GameplayState::playing) {
        if (cannonAnimator) cannonAnimator->speed = 1;
        timer -= LevelObject_Run::GameTime();
        // Not reset: from here on the cannon fires whenever its state machine can.
        if (timer <= 0 && cannonAnimator) cannonAnimator->SetTrigger("Shoot");
    } else if (state != GameplayState::playing) {
        if (cannonAnimator) cannonAnimator->speed = 0;
    }
}

void LevelObject_Cannon::ObjectInPlace() {
    inPlace = true;
    if (!level) LevelObject_Run::WarnUnbound(this, m_warnedUnbound);
    if (cannonAnimator) cannonAnimator->SetTrigger("Shoot");
}

void LevelObject_Cannon::Restart() {
    LevelObject::Restart();
    timer = FireDelay();
    // Undoes the freeze that Update applies outside play.
    if (LevelObject_Run::Initialized(cannonAnimator)) cannonAnimator->speed = 1;
}

void LevelObject_Cannon::PlaySound() { LevelObject_Run::QueueSound("sfx_laser", nullptr); }

ENGINE_COMPONENT(LevelObject_Cannon) {
    type.Base<LevelObject>()
        .Field("level", &LevelObject_Cannon::level)
        .Field("cannonAnimator", &LevelObject_Cannon::cannonAnimator)
        .Runtime("timer", &LevelObject_Cannon::timer)
        .Method("PlaySound", &LevelObject_Cannon::PlaySound);
}
