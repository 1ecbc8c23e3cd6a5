/*
 * Plays the first-launch intro and samples the frame rate meanwhile, stepping the quality down
 * when it is too low. Setup either removes the component or arms it. Update then drives two
 * clocks: one ends the intro, the other waits out a delay, averages frames and hands the mean to
 * CheckFps. A failed check at high quality re-arms the delay, so the new setting gets its own
 * measurement. Finished leads on to the main menu and is reached from the clock or, by its
 * registered name, from an animation event.
 */
#include "game/presentation/IntroQualityChecker.h"

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/SystemInfo.h"
#include "engine/scene/SceneManager.h"
#include "game/frame/GameManager.h"
#include "game/run/GameplayManager.h"
#include "game/ui/UIManager.h"

void IntroQualityChecker::Setup(bool destroy) {
    if (destroy) {
        RemoveSelf();
        return;
    }
    runTest = true;
    startTimer = 3;
    calculateTimer = calculationTime;
    isDone = false;
    m_introShown = false;
    m_introTime = 0;
    if (fadeAnimator) {
        fadeAnimator->SetBool("Active", true);
        fadeAnimator->Play("In", 0, 1);
    }
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::intro);
    // A device of shader model 2 or less goes to the lowest settings without measuring.
    if (engine::SystemInfo::graphicsShaderLevel <= 20) {
        if (GameManager* gm = GameManager::Instance) {
            gm->SetQualitySetting(GameManager::QualitySetting::low);
            gm->ToggleTargetFps();
        }
        // Skips the measurement only: runTest stays true, so Update still shows the intro and ends
        // it.
        isDone = true;
    }
}

// Starts a new measurement. A positive delay makes Update clear the counters when it runs out;
// with zero, sampling goes on from the current mean.
void IntroQualityChecker::ResetTimer(float delay, float calcTime) {
    startTimer = delay;
    calculateTimer = calcTime;
    isDone = false;
}

void IntroQualityChecker::FadeOut() {
    m_fading = true;
    if (fadeAnimator) fadeAnimator->SetBool("Active", true);
}

void IntroQualityChecker::Update() {
    if (!runTest || m_finished) return;
    const float dt = engine::Time::unscaledDeltaTime;
    m_introTime += dt;
    if (introLength > 0) {
        if (m_introTime >= introLength) {
            Finished();
            return;
        }
        // With introLength 14 the fade starts at 13 s and the intro ends at 14 s. The end is
        // tested first, so one long frame across both goes straight to Finished.
        if (!m_fading && m_introTime >= introLength - 1) FadeOut();
    }
    // The intro's own start runs also after the measurement ended early (a weak device).
    if (isDone && m_introShown) return;
    if (startTimer > 0) {
        startTimer -= dt;
        if (startTimer <= 0) {
            // Frames during the delay do not count. The frame that ends it falls through and, when
            // measuring, is the first sample.
            frames = 0;
            currentAvgFPS = 0;
        }
        if (startTimer > 0) return;
    }
    if (!m_introShown || !isDone) {
        if (fadeAnimator && !m_fading) fadeAnimator->SetBool("Active", false);
        if (animator) animator->SetBool("Intro", true);
        m_introShown = true;
    }
    // A zero time step would divide by zero in the sample below.
    if (isDone || !(dt > 0)) return;
    frames += 1;
    // Running mean without a stored sum: samples of 60 and then 30 give 60, then 60 + (30 - 60) /
    // 2 = 45.
    currentAvgFPS += (1.0f / dt - currentAvgFPS) / static_cast<float>(frames);
    calculateTimer -= dt;
    if (calculateTimer <= 0) CheckFps();
}

// Judges the finished mean. At 30 fps, high drops to medium with a fresh delay and window; a
// second 30 there drops to low. Reaching kMinimumFps sets isDone and ends the measurement.
void IntroQualityChecker::CheckFps() {
    if (isDone) return;
    GameManager* gm = GameManager::Instance;
    const GameManager::QualitySetting quality = gm ? gm->GetCurrentQualitySetting() : GameManager::QualitySetting::high;
    if (currentAvgFPS < kMinimumFps) {
        if (quality == GameManager::QualitySetting::high) {
            if (gm) gm->SetQualitySetting(GameManager::QualitySetting::medium);
            startTimer = startDelay;
            calculateTimer = calculationTime;
        } else if (quality != GameManager::QualitySetting::low) {
            // Already at low, the evaluation repeats every frame: setting it again each
            // time would raise the change and warm the shaders up on every frame.
            if (gm) gm->SetQualitySetting(GameManager::QualitySetting::low);
        }
    } else {
        isDone = true;
    }
    // True only on the second check, which needs a first one that missed the minimum. A mean of 38
    // then keeps the quality but still gives up the high frame-rate target.
    if (checks == 1 && gm && gm->GetCurrentFrameRateTarget() == GameManager::FrameRateTarget::high &&
        currentAvgFPS < kHighTargetFps)
        gm->ToggleTargetFps();
    checks += 1;
    frames = 0;
    currentAvgFPS = 0;
}

void IntroQualityChecker::Finished() {
    if (m_finished) return;
    // The clock and the animation event can both call this; the flag lets the ending run once.
    m_finished = true;
    if (animator) animator->SetBool("Intro", false);
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_MAINMENU");
    if (engine::SceneManager::GetSceneByName("Level_Intro").isLoaded())
        engine::SceneManager::UnloadSceneAsync("Level_Intro");
    if (fadeAnimator) fadeAnimator->SetBool("Active", false);
    if (animator) animator->Play("Main Menu", 0, 1);
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::waiting);
    if (GameManager::Instance) GameManager::Instance->SetHasSeenIntro();
    RemoveSelf();
}

void IntroQualityChecker::RemoveSelf() {
    // Stops Update at once, whenever the destruction itself takes effect.
    runTest = false;
    if (introDots) engine::Object::Destroy(introDots.get());
    if (introTrails) engine::Object::Destroy(introTrails.get());
    engine::Object::Destroy(this);
}

ENGINE_COMPONENT(IntroQualityChecker) {
    type.Base<engine::Behaviour>()
        .Field("introDots", &IntroQualityChecker::introDots)
        .Field("introTrails", &IntroQualityChecker::introTrails)
        .Field("calculationTime", &IntroQualityChecker::calculationTime)
        .Field("startDelay", &IntroQualityChecker::startDelay)
        .Field("animator", &IntroQualityChecker::animator)
        .Field("fadeAnimator", &IntroQualityChecker::fadeAnimator)
        .Field("introLength", &IntroQualityChecker::introLength)
        .Method("FadeOut", &IntroQualityChecker::FadeOut)
        .Method("Finished", &IntroQualityChecker::Finished)
        .Method("CheckFps", &IntroQualityChecker::CheckFps);
}
