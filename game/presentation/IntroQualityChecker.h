#pragma once
#include "engine/animation/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"

// On the very first launch it watches the frame rate while the intro plays and lowers the
// quality (and the frame-rate target) until the device keeps up; once the intro has been seen
// it removes itself at start-up.
class IntroQualityChecker : public engine::Behaviour {
public:
    static constexpr float kMinimumFps = 35;
    static constexpr float kHighTargetFps = 40;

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
    // Seconds after Setup by which the intro ends even when no animation event has ended it
    // (the fade starts one second earlier); 0 leaves the end to the animation alone.
    float introLength = 14;

    // Called once at start-up with the persisted hasSeenIntro: true removes the checker and the
    // intro decoration; false starts the intro and its measurement.
    void Setup(bool destroy);
    void ResetTimer(float delay, float calcTime);
    void FadeOut();
    // Ends the intro: main menu, intro scene unloaded, intro recorded as seen, checker removed.
    void Finished();
    void CheckFps();

    void Update() override;

private:
    void RemoveSelf();
    bool m_introShown = false; // the start delay has passed and the intro visuals run
    bool m_fading = false;
    bool m_finished = false;
    float m_introTime = 0;
};
