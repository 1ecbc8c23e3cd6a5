#pragma once
#include <string>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/scene/GameObject.h"

// A new object named `name` with an animator playing the controller given as JSON text. The
// controller is set while the object is inactive, so the animator binds it on activation.
inline engine::Animator* MakeTestAnimator(const char* name, const char* json) {
    auto* go = engine::GameObject::Create(name);
    go->SetActive(false);
    auto* a = go->AddComponent<engine::Animator>();
    std::string error;
    a->runtimeAnimatorController = engine::AnimatorController::FromJsonText(json, name, &error);
    EXPECT_TRUE(a->runtimeAnimatorController) << error;
    go->SetActive(true);
    return a;
}
