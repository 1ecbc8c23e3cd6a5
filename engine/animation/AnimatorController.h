#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"

namespace engine {

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    int parameter = -1; // index into the controller's parameters
    float threshold = 0;
};

struct AnimatorStateTransition {
    int destination = -1; // state index in the layer
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    // Normalized time of the source state: below 1 taken as each pass crosses it, from 1 on
    // open from then on.
    float exitTime = 1;
    float duration = 0;        // crossfade, seconds
    float offset = 0;          // normalized start time in the destination
    bool canTransitionToSelf = true; // Any State transitions only
};

struct AnimatorState {
    std::string name;
    int clip = -1; // index into the controller's clips; -1 = an empty state one second long
    float speed = 1;
    int speedParameter = -1; // a float parameter multiplying the speed
    std::vector<AnimatorStateTransition> transitions;
};

struct AnimatorControllerLayer {
    std::string name;
    float defaultWeight = 1;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorStateTransition> anyStateTransitions;

    int FindState(const std::string& stateName) const;
};

// A state machine asset (assets/animators/*.json). Loaded through Resources or LoadFromFile.
//
//   {"parameters": [{"name": "Active", "type": "bool", "default": false}, ...],
//    "clips": [ clip objects, see AnimationClip::FromJson ],
//    "layers": [{"name": "Base", "weight": 1, "defaultState": "Idle",
//                "states": [{"name": "Idle", "clip": "Idle" | {inline clip}, "speed": 1,
//                            "speedParameter": "Speed"}],
//                "transitions": [{"from": "Idle" | "Any State", "to": "Active",
//                                 "conditions": [{"parameter": "Active", "mode": "If",
//                                                 "threshold": 0}],
//                                 "hasExitTime": false, "exitTime": 1, "duration": 0.25,
//                                 "offset": 0, "canTransitionToSelf": true}]}]}
class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorControllerParameter> parameters;
    std::vector<std::shared_ptr<AnimationClip>> clips;
    std::vector<AnimatorControllerLayer> layers;

    int FindParameter(const std::string& parameterName) const;

    // Null with `error` naming the file and what is wrong (also logged when no error string is given).
    static std::shared_ptr<AnimatorController> LoadFromFile(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<AnimatorController> FromJsonText(const std::string& text, const std::string& source,
                                                            std::string* error = nullptr);
};

} // namespace engine
