/*
 * Takes a popup through pop-in, waiting and pop-out. Initialize gathers the animator and the
 * PopupAnimation elements, Setup resets the timing, and PopIn or PopOut starts the elements and
 * notes an end time. Tick compares that time with the clock, returns the state to waiting and
 * reports to UIManager. Setup has to come before PopIn, which holds back while the delay set there
 * is running.
 */
#include "game/ui/Popup.h"

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/ui/UIManager.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

double Popup::Now() { return engine::Time::unscaledTime; }

namespace {
// 0 means "not waiting": a move that ends at the clock's very start still has to count.
double EndAt(double t) { return t > 0 ? t : 1e-9; }
} // namespace

void Popup::Initialize() {
    popupAnimator = gameObject()->GetComponent<engine::Animator>();
    popupAnimations.clear();
    gameObject()->GetComponentsInChildren<PopupAnimation>(popupAnimations, true);
    for (PopupAnimation* a : popupAnimations) a->Initialize();
}

void Popup::Setup() {
    popInTime = 0;
    popOutTime = 0;
    delay = popInDelay;
    if (popupAnimator) {
        popupAnimator->Play("Waiting", 0, 0);
        if (delay > 0) popupAnimator->SetBool("Active", false);
    }
}

void Popup::PopIn() {
    currentState = State::popIn;
    // While a delay is pending only the state is recorded; Tick calls PopIn again once the delay
    // has run out, so an override runs twice for one delayed showing.
    if (delay > 0) return;
    for (PopupAnimation* a : popupAnimations) popInTime = EndAt(Now() + a->PlayAnimation(PopupAnimation::moveState::PopIn));
    // Without elements the popup counts as popped in at the next tick.
    if (popupAnimations.empty()) popInTime = EndAt(Now());
}

void Popup::PopOut() {
    if (Platform::audio) Platform::audio->PlaySound("sfx_exit");
    currentState = State::popOut;
    for (PopupAnimation* a : popupAnimations) popOutTime = EndAt(Now() + a->PlayAnimation(PopupAnimation::moveState::PopOut));
    if (popupAnimations.empty()) popOutTime = EndAt(Now());
}

void Popup::Tick() {
    if (delay > 0) {
        delay -= engine::Time::deltaTime;
        if (delay <= 0) {
            if (popupAnimator) popupAnimator->SetBool("Active", true);
            PopIn();
        }
        return;
    }
    // State and end time are reset before UIManager is told, so a move begun inside that call is
    // not overwritten afterwards.
    if (currentState == State::popIn && popInTime != 0 && Now() >= popInTime) {
        currentState = State::waiting;
        popInTime = 0;
        if (UIManager::Instance) UIManager::Instance->PopupHasPopedIn(this);
    } else if (currentState == State::popOut && popOutTime != 0 && Now() >= popOutTime) {
        popOutTime = 0;
        currentState = State::waiting;
        if (UIManager::Instance) UIManager::Instance->PopupHasPopedOut(this);
    }
}

ENGINE_COMPONENT(Popup) {
    type.Base<engine::Behaviour>()
        .Field("popupID", &Popup::popupID)
        .Field("popInDelay", &Popup::popInDelay)
        .Field("fadeBackground", &Popup::fadeBackground)
        .Method("PopOut", &Popup::PopOut);
}
