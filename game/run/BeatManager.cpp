#include "game/run/BeatManager.h"

#include "engine/reflect/Registry.h"

ENGINE_COMPONENT(BeatManager) { type.Base<Manager>(); }
