#pragma once
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// Makes parts of a logo or sign jump to a random offset and slide back, at random intervals,
// on unscaled time.
class SkerrowAnimation : public engine::Behaviour {
public:
    struct Skerrow {
        engine::Ref<engine::Transform> target;
        engine::Vector2 targetPos;
        engine::Vector2 startPos;
        float time = 0;      // seconds left of the cycle
        float startTime = 0; // length of the cycle
    };

    bool useSameRandom = false;
    std::vector<Skerrow> skerrows;
    engine::Vector2 maxOffset{0.1f, 0.1f};
    engine::Vector2 timeBetweenSkerrowsRand{1, 3};

    void Update() override;
    // Authoring step: one entry per mesh renderer under this transform, inactive ones too.
    void CacheMeshRenderers();

};
