#pragma once
// LevelObject_KillObject: a deadly block whose animation starts when it lands (bool
// "Active"). Prefab "prefabs/LevelObject_KillObject" (spikes that rise from the floor).
// Chart parameters: none beyond the base.
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine { class Animator; }

class LevelObject_KillObject : public LevelObject {
public:
    engine::Ref<engine::Animator> animator;

    void ObjectInPlace() override;
    void Restart() override;
};
