#include "game/content/PoolManager.h"

#include "engine/reflect/Registry.h"

ENGINE_COMPONENT(PoolManager) { type.Base<Manager>(); }
