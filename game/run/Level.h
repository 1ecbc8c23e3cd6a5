#pragma once
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class Checkpoint;

// Root component of a level scene. Minimal for now: the level runtime adds its content
// (level objects, decor, rotate roots, music) and the music handling.
class Level : public engine::Behaviour {
public:
    int tweenInBeat = 8;
    float levelBPM = 160;
    float levelFOV = 90;
    std::vector<engine::Ref<Checkpoint>> checkpoints;
    int length = 0; // tiles (= beats)

    const char* TypeName() const override { return "Level"; }
};
