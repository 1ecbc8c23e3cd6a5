#pragma once
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
}

class Level;

// Level editing aid: marks every fourth tile with a copy of a separator. It removes itself
// from a running game.
class LevelEditHelper : public engine::Behaviour {
public:
    engine::Ref<Level> level;
    engine::Ref<engine::GameObject> separator; // the template, hidden after copying
    std::vector<engine::Ref<engine::GameObject>> separators;

    void Awake() override;
    // Replaces the separator copies: length / 4 + 1 of them, one every 4 tiles, half a tile back.
    void LevelChanged();

};
