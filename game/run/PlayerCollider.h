#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class Player;

// Sits on the player's collider and hands its trigger contacts to the player.
class PlayerCollider : public engine::Behaviour {
public:
    engine::Ref<Player> player;

    void OnTriggerEnter(engine::Collider* other) override;

};
