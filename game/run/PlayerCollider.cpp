/*
 * Forwards trigger contacts to the player, and drops them when either side is null.
 */
#include "game/run/PlayerCollider.h"

#include "engine/reflect/Registry.h"
#include "game/run/Player.h"

void PlayerCollider::OnTriggerEnter(engine::Collider* other) {
    if (player && other) player->TriggerEntered(other);
}

ENGINE_COMPONENT(PlayerCollider) { type.Base<engine::Behaviour>().Field("player", &PlayerCollider::player); }
