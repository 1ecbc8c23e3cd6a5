#pragma once
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

// Lets an animation event call a method by name on every component of a target object.
class AnimationEvent : public engine::Behaviour {
public:
    struct CallFunction {
        engine::Ref<engine::GameObject> target;
        std::string functionName;
    };
    std::vector<CallFunction> functions;

    void TriggerFunction(int index) { TriggerFunctionCount(index); }
    // Returns how many components ran the method.
    int TriggerFunctionCount(int index);
};
