/*
 * Drives a hammer from a countdown and lets its animation report back. Update fires the strike
 * trigger whenever the interval runs out, while the clip's events play the sound, start the shake
 * and raise the strike count. That count returns to Update, which stops the hammer at its limit.
 * Awake must have computed the interval before landing or restarting loads it into the timer.
 */
#include "game/content/LevelObject_Hammer.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"
#include "game/content/LevelObject_Run.h"
#include "game/run/Level.h"

void LevelObject_Hammer::Awake() {
    LevelObject::Awake();
    const float bpm = level ? level->levelBPM : 120.0f;
    // Whole beats of the level's tempo between strikes.
    timeBetweenHammers = (bpm > 0 ? 60.0f / bpm : 0.5f) * static_cast<float>(beatsBetweenHammers);
}

void LevelObject_Hammer::Update() {
    const GameplayState state = LevelObject_Run::State();
    // The count comes from HammeredOnce and not from the trigger, so a strike counts only once its
    // clip reaches that event.
    const bool limitReached = hammerAmount != 0 && hammers >= hammerAmount;
    const bool running = !limitReached && (state == GameplayState::playing || state == GameplayState::intro);
    if (running && inPlace) {
        if (hammerAnimator) hammerAnimator->speed = 1;
        const float dt = (state == GameplayState::intro || !LevelObject_Run::HasRun()) ? LevelObject_Run::FrameTime()
                                                                                     : LevelObject_Run::GameTime();
        timer -= dt;
        if (timer <= 0) {
            if (hammerAnimator) hammerAnimator->SetTrigger("Hammer");
            // The overshoot is kept, so strikes stay on the beat instead of losing a frame each.
            timer += timeBetweenHammers;
            // After a step longer than a whole interval one addition is not enough: with 0.5 s, a
            // timer at -0.6 reaches only -0.1. It then starts a full interval, so missed strikes
            // are not made up in a burst.
            if (timer <= 0) timer = timeBetweenHammers;
        }
    } else if (!running) {
        // Speed zero holds the clip at its current pose until the run goes on.
        if (hammerAnimator) hammerAnimator->speed = 0;
    }
}

void LevelObject_Hammer::ObjectInPlace() {
    inPlace = true;
    if (!level) LevelObject_Run::WarnUnbound(this, m_warnedUnbound);
    if (hammerAnimator) hammerAnimator->SetTrigger("Hammer");
    hammers = 0;
    timer = timeBetweenHammers;
}

void LevelObject_Hammer::Restart() {
    LevelObject::Restart();
    hammers = 0;
    timer = timeBetweenHammers;
}

void LevelObject_Hammer::PlaySound() {
    // HammeredOnce raises the count, so the clip has to call this before it for the first strike
    // to be heard.
    if (hammers == 0) LevelObject_Run::QueueSound("sfx_hammer", transform());
}

void LevelObject_Hammer::Hammer() {
    LevelObject_Run::ActivateEffect("Effect_Shake", hammerHead ? hammerHead->position() : transform()->position());
}

void LevelObject_Hammer::HammeredOnce() { ++hammers; }

ENGINE_COMPONENT(LevelObject_Hammer) {
    type.Base<LevelObject>()
        .Field("level", &LevelObject_Hammer::level)
        .Field("hammerAnimator", &LevelObject_Hammer::hammerAnimator)
        .Field("hammerHead", &LevelObject_Hammer::hammerHead)
        .Field("beatsBetweenHammers", &LevelObject_Hammer::beatsBetweenHammers)
        .Field("hammerAmount", &LevelObject_Hammer::hammerAmount)
        .Field("hammers", &LevelObject_Hammer::hammers)
        .Runtime("timer", &LevelObject_Hammer::timer)
        .Field("timeBetweenHammers", &LevelObject_Hammer::timeBetweenHammers)
        .Method("PlaySound", &LevelObject_Hammer::PlaySound)
        .Method("Hammer", &LevelObject_Hammer::Hammer)
        .Method("HammeredOnce", &LevelObject_Hammer::HammeredOnce);
}
