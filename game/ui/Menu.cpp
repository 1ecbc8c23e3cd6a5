/*
 * Times a screen's move by its animated elements. PushIn and PushOut start them all and keep the
 * longest duration as a countdown, which Tick runs down before telling UIManager; if nothing takes
 * time, the push tells it at once. Initialize has to collect the elements first.
 */
#include "game/ui/Menu.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/ui/UIManager.h"

void Menu::Initialize() {
    menuAnimations.clear();
    gameObject()->GetComponentsInChildren<MenuAnimation>(menuAnimations, true);
    for (MenuAnimation* a : menuAnimations) a->Initialize();
}

void Menu::Setup() {
    pushInTime = 0;
    // A move out cut short by PushOutInstant must not end the next visit.
    pushOutTime = 0;
    transitioning = false;
}

void Menu::PushIn() {
    transitioning = true;
    pushInTime = 0;
    for (MenuAnimation* a : menuAnimations) pushInTime = std::max(pushInTime, a->PlayAnimation(MenuAnimation::moveState::MoveIn));
    // The menu counts as moved in halfway through: if the longest element takes 0.6 s, UIManager
    // hears of it after 0.3 s, with that element still moving.
    pushInTime *= 0.5f;
    if (pushInTime == 0) {
        // Cleared before the call, so UIManager finds the menu at rest when it is told.
        transitioning = false;
        if (UIManager::Instance) UIManager::Instance->MenuHasMovedIn(this);
    }
}

void Menu::PushOut() {
    transitioning = true;
    for (MenuAnimation* a : menuAnimations) pushOutTime = std::max(pushOutTime, a->PlayAnimation(MenuAnimation::moveState::MoveOut));
    if (pushOutTime == 0) {
        transitioning = false;
        if (UIManager::Instance) UIManager::Instance->MenuHasMovedOut(this);
    }
}

void Menu::Tick() {
    // Scaled time: at time scale 0 no move ever ends.
    const float dt = engine::Time::deltaTime;
    // One countdown runs per frame, the move in first; a move out begun meanwhile waits for it.
    if (pushInTime > 0) {
        pushInTime -= dt;
        if (pushInTime <= 0) {
            pushInTime = 0;
            transitioning = false;
            if (UIManager::Instance) UIManager::Instance->MenuHasMovedIn(this);
        }
    } else if (pushOutTime > 0) {
        pushOutTime -= dt;
        if (pushOutTime <= 0) {
            pushOutTime = 0;
            transitioning = false;
            if (UIManager::Instance) UIManager::Instance->MenuHasMovedOut(this);
        }
    }
}

ENGINE_COMPONENT(Menu) { type.Base<engine::Behaviour>().Field("menuID", &Menu::menuID); }
