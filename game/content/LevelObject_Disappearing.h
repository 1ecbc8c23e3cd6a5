#pragma once
// LevelObject_Disappearing: a floor tile that, once landed, blinks out and back: visible for
// `timeVisible`, hidden for `timeInvisible`, `toggleIterations` toggles in all, then it keeps
// its last state. Animator: bool "Hide". Prefab "prefabs/LevelObject_Disappearing".
// Chart parameters: timeVisible, timeInvisible (seconds of game time), toggleIterations.
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine { class Animator; }

class LevelObject_Disappearing : public LevelObject {
public:
    engine::Ref<engine::Animator> tileAnimator;
    float timeVisible = 0;
    float timeInvisible = 0;
    int toggleIterations = 0;
    int toggleCount = 0;
    bool visibleInLevel = false;
    float timer = 0;
    bool hideNext = true;

    void ObjectInPlace() override;
    void Update() override;
    void Restart() override;
};
