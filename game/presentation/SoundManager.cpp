#include "game/presentation/SoundManager.h"

#include "engine/reflect/Registry.h"

ENGINE_COMPONENT(SoundManager) { type.Base<Manager>(); }
