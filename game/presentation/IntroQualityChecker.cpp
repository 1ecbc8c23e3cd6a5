#include "game/presentation/IntroQualityChecker.h"

#include "engine/reflect/Registry.h"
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
    if (fadeAnimator) {
        fadeAnimator->SetBool("Active", true);
        fadeAnimator->Play("In", 0, 1);
    }
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::intro);
    // The frame-rate measurement that lowers the quality while the intro plays is not built
    // yet: the test stays armed and Finished ends the intro.
}

void IntroQualityChecker::ResetTimer(float delay, float calcTime) {
    startTimer = delay;
    calculateTimer = calcTime;
    isDone = false;
}

void IntroQualityChecker::FadeOut() {
    if (fadeAnimator) fadeAnimator->SetBool("Active", true);
}

void IntroQualityChecker::Finished() {
    if (animator) animator->SetBool("Intro", false);
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_MAINMENU");
    engine::SceneManager::UnloadSceneAsync("Level_Intro");
    if (fadeAnimator) fadeAnimator->SetBool("Active", false);
    if (animator) animator->Play("Main Menu", 0, 1);
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::waiting);
    if (GameManager::Instance) GameManager::Instance->SetHasSeenIntro();
    RemoveSelf();
}

void IntroQualityChecker::RemoveSelf() {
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
        .Method("FadeOut", &IntroQualityChecker::FadeOut)
        .Method("Finished", &IntroQualityChecker::Finished);
}
