/*
 * Exposes the beam flag to reflection under the name "active".
 */
#include "game/content/Laser.h"

#include "engine/reflect/Registry.h"

ENGINE_COMPONENT(Laser) { type.Base<engine::Behaviour>().Field("active", &Laser::active); }
