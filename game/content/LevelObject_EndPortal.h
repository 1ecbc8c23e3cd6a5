#pragma once
// LevelObject_EndPortal: the portal at the end of a level; it only shows itself (bool
// "Active"). The end itself is the trigger tagged "EndTrigger" inside the prefab
// "prefabs/LevelObject_EndPortal", to which the player reacts.
// Chart parameters: none beyond the base.
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine { class Animator; }

class LevelObject_EndPortal : public LevelObject {
public:
    engine::Ref<engine::Animator> portalAnimator;

    void ObjectInPlace() override;
    void Restart() override;
};
