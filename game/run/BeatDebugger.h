#pragma once
#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Animator;
}

class Player;

// Development aid: follows the player and pulses an animator on every tile entered.
class BeatDebugger : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> beat; // trigger "Beat"
    int step = 0;
    engine::Ref<Player> player;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Restart();


private:
    bool m_subscribed = false;
    engine::Event<>::Token m_restartToken = 0;
};
