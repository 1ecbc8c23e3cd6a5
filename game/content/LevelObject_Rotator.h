#pragma once
// LevelObject_Rotator: turns the whole level a quarter turn about the run axis when the
// player reaches its trigger (a LevelObject_Rotator_Collider placed where the turn starts);
// once per run. Prefab "prefabs/LevelObject_Rotator" (the sign with its trigger).
// Chart parameters: direction ("left" | "right").
#include "game/content/LevelObject.h"

class LevelObject_Rotator : public LevelObject {
public:
    enum class Direction : int { left = 0, right = 1 };

    Direction direction = Direction::left;
    bool rotated = false;

    void HitTrigger(engine::Collider* col);
    void Restart() override;
};
