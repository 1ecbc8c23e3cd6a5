#pragma once
// A pooled laser shot; its beam flag is kept for the shot's own clips.
#include "engine/scene/Object.h"
#include "game/content/Laser.h"
#include "game/content/PoolObject.h"

class PoolObject_Laser : public PoolObject {
public:
    engine::Ref<Laser> laser;

};
