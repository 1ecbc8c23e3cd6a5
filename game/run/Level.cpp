#include "game/run/Level.h"

#include "engine/reflect/Registry.h"
#include "game/run/Checkpoint.h"

ENGINE_COMPONENT(Level) {
    type.Base<engine::Behaviour>()
        .Field("tweenInBeat", &Level::tweenInBeat)
        .Field("levelBPM", &Level::levelBPM)
        .Field("levelFOV", &Level::levelFOV)
        .Field("checkpoints", &Level::checkpoints)
        .Field("length", &Level::length);
}
