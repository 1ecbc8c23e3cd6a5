#pragma once
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/frame/Manager.h"

// The one dispatcher of all game logic: calls each lifecycle step on every manager of
// managerOrder, in that order. An empty slot is reported once at Awake and skipped.
class LogicSystem : public engine::Behaviour {
public:
    std::vector<engine::Ref<Manager>> managerOrder;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;


private:
    // Stands in for the runtime heap collection after start-up.
    void CollectGarbage();
};
