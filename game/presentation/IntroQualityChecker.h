#pragma once
#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"

// On the very first launch it watches the frame rate while the intro plays; once the intro has
// been seen it removes itself at start-up.
class IntroQualityChecker : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> introDots;
    engine::Ref<engine::GameObject> introTrails;
    float calculationTime = 3;
    float startDelay = 0.5f;
    // Camera animator (bool "Intro", state "Main Menu") and screen fade (bool "Active", state "In").
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Animator> fadeAnimator;
    int frames = 0;
    float currentAvgFPS = 0;
    float startTimer = 0;
    float calculateTimer = 0;
    bool isDone = false;
    bool runTest = false;
    int checks = 0;

    // Called once at start-up with the persisted hasSeenIntro: true removes the checker and the
    // intro decoration; false starts the intro and its measurement.
    void Setup(bool destroy);
    void ResetTimer(float delay, float calcTime);
    void FadeOut();
    // Ends the intro: main menu, intro scene unloaded, intro recorded as seen, checker removed.
    void Finished();

    const char* TypeName() const override { return "IntroQualityChecker"; }

private:
    void RemoveSelf();
};
