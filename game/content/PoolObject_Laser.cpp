/*
 * Registers the pooled laser on top of PoolObject's own registration, adding laser.
 */
#include "game/content/PoolObject_Laser.h"

#include "engine/reflect/Registry.h"

ENGINE_COMPONENT(PoolObject_Laser) { type.Base<PoolObject>().Field("laser", &PoolObject_Laser::laser); }
