#pragma once
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

// Triangles that burst out over a popup's background while active and fold back when not.
class PopupFadeParticles : public engine::Behaviour {
public:
    struct Triangle {
        engine::Ref<engine::Transform> triangle;
        engine::Quaternion targetRot, startRot;
        engine::Vector3 targetPos, startPos, targetScale, startScale;
    };

    bool trianglesActive = false;
    std::vector<Triangle> triangles;
    engine::AnimationCurve tweenCurve;
    float timer = 0;

    // Editing tool: every mesh renderer below becomes a triangle with a random target pose.
    void Setup();
    void Start() override;
    void Update() override;

};
