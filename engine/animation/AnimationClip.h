#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/AnimationCurve.h"

namespace engine {

// What one curve drives, parsed from its property name:
//   "localPosition.x"   "localEulerAngles.y" (also "localEulerAnglesRaw.y", "rotation.y")
//   "localScale.z"      "active"              "material._Opacity"   "material._Color.r"
//   "ComponentType.fieldName" (any numeric reflected field, ".x"/".r" parts allowed)
struct AnimatedProperty {
    enum class Kind { position, euler, scale, active, materialFloat, materialColor, field };
    Kind kind = Kind::position;
    int axis = 0;          // x/y/z or r/g/b/a
    std::string name;      // material property, or component type
    std::string field;     // component field (with its part suffix)

    // False with `error` set when the name is not one of the forms above.
    static bool Parse(const std::string& property, AnimatedProperty& out, std::string& error);
};

struct AnimationEvent {
    enum class Arg { none, intArg, floatArg, stringArg };
    float time = 0;
    std::string functionName;
    Arg arg = Arg::none;
    int intParameter = 0;
    float floatParameter = 0;
    std::string stringParameter;
};

// Curves over time on paths below the animator's object ("" = the object itself,
// "Child/Grandchild"), and events that call a method by name at a time.
class AnimationClip {
public:
    struct Curve {
        std::string path;
        std::string propertyName;
        AnimatedProperty property;
        AnimationCurve curve;
    };

    std::string name;
    float length = 0; // seconds
    bool loop = false;
    std::vector<Curve> curves;
    std::vector<AnimationEvent> events; // by time

    // One clip object: {"name", "length" (default: the last key), "loop", "curves": [{"path",
    // "property", "interpolation": "linear" | "smooth" | "constant", "keys": [[t, v] or
    // [t, v, inTangent, outTangent] or {"time", "value", "inTangent", "outTangent"}]}],
    // "events": [{"time", "function", "int" | "float" | "string"}]}. `where` prefixes errors.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& j, const std::string& where,
                                                   std::string& error);
};

} // namespace engine
