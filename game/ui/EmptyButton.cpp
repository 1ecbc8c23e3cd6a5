/*
 * Registers the invisible touch area with the engine as a kind of Graphic.
 */
#include "game/ui/EmptyButton.h"

#include "engine/reflect/Registry.h"

ENGINE_COMPONENT(EmptyButton) { type.Base<engine::Graphic>(); }
