#pragma once
// LevelObject_Animator: an object that only runs its authored animation while it is shown.
// Prefab "prefabs/LevelObject_Animator" (a spinning obstacle block).
// Chart parameters: none beyond the base (tweenInBeatDelay, scaleInWithTween, cullable).
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine { class Animator; }

class LevelObject_Animator : public LevelObject {
public:
    engine::Ref<engine::Animator> animator;

    void Restart() override;
};
