#pragma once
// LevelObject_Rotator_Collider: the trigger where the level turns; it hands whatever enters
// to its rotator, which sits apart from it.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class LevelObject_Rotator;

class LevelObject_Rotator_Collider : public engine::Behaviour {
public:
    engine::Ref<LevelObject_Rotator> rotator;

    void OnTriggerEnter(engine::Collider* other) override;
};
