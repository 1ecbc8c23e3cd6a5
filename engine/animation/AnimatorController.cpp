/*
 * Builds an animator controller from JSON text and hands it out only when the whole text has
 * passed its checks. LoadFromFile reads a file and passes its text to FromJsonText, which has a
 * Parser fill a new controller. The Parser takes parameters first, then the named clips, then the
 * layers, since later parts name earlier ones and are stored as indices into the controller's
 * vectors. The first problem stops the work with one message, which goes to the caller's error
 * string or, without one, to the log. A static initializer also offers this path to Resources as a
 * loader.
 */
#include "engine/animation/AnimatorController.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Component.h"
#include "engine/resources/Resources.h"

namespace engine {
namespace {

using json = nlohmann::json;
using PT = AnimatorControllerParameterType;

// Exists for the side effect of its initializer, which runs before main or at the latest before
// other code of this source file is used. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool g_registered = [] {
    Resources::RegisterLoader<AnimatorController>(
        {".json", ".controller"}, [](const std::string& file) -> std::shared_ptr<AnimatorController> {
            // Passing an error string keeps LoadFromFile from logging by itself, so a failure is
            // logged once, here, and the null result goes on to Resources.
            std::string error;
            auto c = AnimatorController::LoadFromFile(file, &error);
            if (!c) Log::Error(error);
            return c;
        });
    return true;
}();

// Finite as a float, which is how every number is kept.
bool Finite(const json& v) { return v.is_number() && std::isfinite(static_cast<float>(v.get<double>())); }

// Fills the controller it refers to while walking the JSON, so that controller must outlive it.
// The bool methods return false, and those returning a clip index return -1, once `error` has been
// set; callers then stop at once, which keeps the first message. What was added before a failure
// stays in `c`, so after an error the controller has to be thrown away.
struct Parser {
    std::string source;
    std::string error;
    AnimatorController& c;

    // Returns false so that a check can record its message and leave in one statement.
    bool Fail(const std::string& what) {
        error = source + ": " + what;
        return false;
    }

    // A missing key succeeds and leaves `out` alone, so the default already in the target struct
    // stands. A key that is present must hold a number, so an explicit null is an error. With
    // `nonNegative`, 0 passes and -0.5 fails.
    bool Number(const json& obj, const char* key, float& out, const std::string& at, bool nonNegative = false) {
        if (!obj.contains(key)) return true;
        if (!Finite(obj[key]) || (nonNegative && obj[key].get<double>() < 0))
            return Fail(at + ": \"" + key + "\" must be a" + (nonNegative ? " number >= 0" : " number"));
        out = obj[key].get<float>();
        return true;
    }
    bool Bool(const json& obj, const char* key, bool& out, const std::string& at) {
        if (!obj.contains(key)) return true;
        if (!obj[key].is_boolean()) return Fail(at + ": \"" + key + "\" must be true or false");
        out = obj[key].get<bool>();
        return true;
    }

    // Runs before the layers are read, because conditions and speed parameters are looked up in
    // c.parameters and keep the index found there. The position in the array is therefore the
    // parameter's index for good.
    bool Parameters(const json& j) {
        if (!j.contains("parameters")) return true;
        if (!j["parameters"].is_array()) return Fail("\"parameters\" must be an array");
        for (std::size_t i = 0; i < j["parameters"].size(); ++i) {
            const json& p = j["parameters"][i];
            std::string at = "parameter " + std::to_string(i);
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || p["name"].get<std::string>().empty())
                return Fail(at + ": needs a \"name\"");
            AnimatorControllerParameter param;
            param.name = p["name"].get<std::string>();
            at = "parameter \"" + param.name + "\"";
            // Looks among the parameters added so far, so of two with the same name the second one
            // is reported.
            if (c.FindParameter(param.name) >= 0) return Fail(at + ": defined twice");
            std::string type = p.value("type", std::string());
            if (type == "bool") param.type = PT::Bool;
            else if (type == "float") param.type = PT::Float;
            else if (type == "int") param.type = PT::Int;
            else if (type == "trigger") param.type = PT::Trigger;
            else return Fail(at + ": \"type\" must be bool, float, int or trigger");
            // The default has to fit the declared type. A float takes 2 as well as 2.5, while an
            // int takes 2 but not 2.0, which JSON parsing stores as a floating-point value.
            if (p.contains("default")) {
                const json& d = p["default"];
                switch (param.type) {
                case PT::Bool:
                case PT::Trigger:
                    if (!d.is_boolean()) return Fail(at + ": \"default\" must be true or false");
                    param.defaultBool = d.get<bool>();
                    break;
                case PT::Float:
                    if (!Finite(d)) return Fail(at + ": \"default\" must be a number");
                    param.defaultFloat = d.get<float>();
                    break;
                case PT::Int:
                    if (!d.is_number_integer()) return Fail(at + ": \"default\" must be an integer");
                    param.defaultInt = d.get<int>();
                    break;
                }
            }
            c.parameters.push_back(param);
        }
        return true;
    }

    // Checks that curves driving component fields name a registered component type and a field it
    // has, so that a misspelling fails at load. Curves of other kinds are passed over.
    bool CheckFieldProperties(const AnimationClip& clip, const std::string& at) {
        for (const auto& cv : clip.curves) {
            if (cv.property.kind != AnimatedProperty::Kind::field) continue;
            const TypeInfo* t = Registry::Find(cv.property.name);
            if (!t || !t->isComponent())
                return Fail(at + ": property \"" + cv.propertyName + "\": unknown component type \"" +
                            cv.property.name + "\"");
            // The full text is tried first, then the text without its last dotted part, so a curve
            // can drive one part of a field. For "offset.x" the second lookup is "offset"; for
            // "a.b.c" it is "a.b", and no shorter form is tried.
            std::string f = cv.property.field;
            bool found = t->FindField(f) != nullptr;
            auto dot = f.rfind('.');
            if (!found && dot != std::string::npos) found = t->FindField(f.substr(0, dot)) != nullptr;
            if (!found)
                return Fail(at + ": property \"" + cv.propertyName + "\": " + cv.property.name + " has no field \"" +
                            f + "\"");
        }
        return true;
    }

    // Returns the new clip's index in c.clips, or -1 with `error` set. Clips are appended and not
    // reordered or removed here, so indices given out earlier stay valid.
    int AddClip(const json& cj, const std::string& at) {
        std::string err;
        auto clip = AnimationClip::FromJson(cj, at, err);
        if (!clip) {
            Fail(err);
            return -1;
        }
        // Comes before the push, so a clip that fails here takes no index.
        if (!CheckFieldProperties(*clip, at)) return -1;
        c.clips.push_back(clip);
        return static_cast<int>(c.clips.size()) - 1;
    }

    // Top-level clips need a name, unlike those written inside a state, because a state can reach
    // them only by that name. The set rejects duplicates, which would leave the later clip out of
    // reach of ClipByName.
    bool Clips(const json& j) {
        if (!j.contains("clips")) return true;
        if (!j["clips"].is_array()) return Fail("\"clips\" must be an array");
        std::set<std::string> names;
        for (std::size_t i = 0; i < j["clips"].size(); ++i) {
            const json& cj = j["clips"][i];
            if (!cj.is_object() || !cj.contains("name") || !cj["name"].is_string())
                return Fail("clip " + std::to_string(i) + ": needs a \"name\"");
            std::string n = cj["name"].get<std::string>();
            if (!names.insert(n).second) return Fail("clip \"" + n + "\": defined twice");
            if (AddClip(cj, "clip \"" + n + "\"") < 0) return false;
        }
        return true;
    }

    // Searches just the first `namedClips` entries and returns the first match, or -1.
    int ClipByName(const std::string& n, std::size_t namedClips) const {
        for (std::size_t i = 0; i < namedClips; ++i)
            if (c.clips[i]->name == n) return static_cast<int>(i);
        return -1;
    }

    // Resolves the parameter to its index and checks that the mode suits its type. Bool and
    // trigger parameters take If and IfNot, floats take Greater and Less, and ints take Greater,
    // Less, Equals and NotEqual.
    bool Condition(const json& cj, AnimatorCondition& out, const std::string& at) {
        if (!cj.is_object() || !cj.contains("parameter") || !cj["parameter"].is_string())
            return Fail(at + ": needs a \"parameter\"");
        std::string pn = cj["parameter"].get<std::string>();
        out.parameter = c.FindParameter(pn);
        if (out.parameter < 0) return Fail(at + ": unknown parameter \"" + pn + "\"");
        PT type = c.parameters[static_cast<std::size_t>(out.parameter)].type;
        // Without a mode the condition means If. That suits bools and triggers, so a condition on
        // a float or int has to spell its mode out or it fails the type check below.
        std::string mode = cj.value("mode", std::string("If"));
        struct M { const char* name; AnimatorConditionMode mode; };
        const M modes[] = {{"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
                           {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
                           {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};
        bool known = false;
        for (const M& m : modes)
            if (mode == m.name) {
                out.mode = m.mode;
                known = true;
            }
        if (!known) return Fail(at + ": unknown mode \"" + mode + "\"");
        bool boolish = type == PT::Bool || type == PT::Trigger;
        bool ifMode = out.mode == AnimatorConditionMode::If || out.mode == AnimatorConditionMode::IfNot;
        bool eqMode = out.mode == AnimatorConditionMode::Equals || out.mode == AnimatorConditionMode::NotEqual;
        // Both flags must agree. A float with Greater gives false and false and passes; a bool
        // with Greater gives false and true and fails.
        if (ifMode != boolish) return Fail(at + ": mode \"" + mode + "\" does not fit the type of \"" + pn + "\"");
        if (eqMode && type != PT::Int) return Fail(at + ": mode \"" + mode + "\" needs an int parameter");
        return Number(cj, "threshold", out.threshold, at);
    }

    // Reads one layer in three passes: states, default state, transitions. All states exist before
    // any name is resolved, so a transition can lead to a state listed later. The layer is built
    // locally and joins c.layers only at the end, though clips written inside its states go into
    // c.clips along the way.
    bool Layer(const json& lj, std::size_t li) {
        AnimatorControllerLayer layer;
        std::string at = "layer " + std::to_string(li);
        if (!lj.is_object()) return Fail(at + ": must be an object");
        if (lj.contains("name")) {
            if (!lj["name"].is_string()) return Fail(at + ": \"name\" must be a string");
            layer.name = lj["name"].get<std::string>();
            at = "layer \"" + layer.name + "\"";
        } else {
            layer.name = li == 0 ? "Base Layer" : "Layer " + std::to_string(li);
        }
        if (!Number(lj, "weight", layer.defaultWeight, at, true)) return false;
        if (!lj.contains("states") || !lj["states"].is_array() || lj["states"].empty())
            return Fail(at + ": \"states\" must be a non-empty array");
        // Taken before this layer's states add clips of their own, so a clip name given as a
        // string cannot match a clip written inside a state of the same layer. With 3 clips here
        // and 2 added by the states, lookups in this layer still cover indices 0 to 2.
        std::size_t namedClips = c.clips.size();
        for (std::size_t si = 0; si < lj["states"].size(); ++si) {
            const json& sj = lj["states"][si];
            if (!sj.is_object() || !sj.contains("name") || !sj["name"].is_string() ||
                sj["name"].get<std::string>().empty())
                return Fail(at + " state " + std::to_string(si) + ": needs a \"name\"");
            AnimatorState st;
            st.name = sj["name"].get<std::string>();
            std::string sat = at + " state \"" + st.name + "\"";
            // State names must be unique within a layer, since transitions and the default state
            // refer to them by name. Two layers may use the same name.
            if (layer.FindState(st.name) >= 0) return Fail(sat + ": defined twice");
            // A clip is either the name of an existing one or a whole clip object. A null counts
            // like a missing key and leaves st.clip at its initial value.
            if (sj.contains("clip")) {
                const json& cl = sj["clip"];
                if (cl.is_string()) {
                    st.clip = ClipByName(cl.get<std::string>(), namedClips);
                    if (st.clip < 0) return Fail(sat + ": unknown clip \"" + cl.get<std::string>() + "\"");
                } else if (cl.is_object()) {
                    st.clip = AddClip(cl, sat + " clip");
                    // No Fail here: AddClip has already recorded the more exact message, and a
                    // second one would overwrite it.
                    if (st.clip < 0) return false;
                    // The clip just added is the last in the list. If it came without a name it
                    // takes the state's, and this name is not checked against those of other
                    // clips.
                    if (c.clips.back()->name.empty()) c.clips.back()->name = st.name;
                } else if (!cl.is_null()) {
                    return Fail(sat + ": \"clip\" must be a clip name or a clip object");
                }
            }
            // Negative speeds are accepted, unlike the layer weight and the transition times.
            if (!Number(sj, "speed", st.speed, sat)) return false;
            if (sj.contains("speedParameter")) {
                if (!sj["speedParameter"].is_string()) return Fail(sat + ": \"speedParameter\" must be a string");
                std::string pn = sj["speedParameter"].get<std::string>();
                // The lookup result is tested for -1 before it is used as an index, and the
                // parameter must be a float.
                st.speedParameter = c.FindParameter(pn);
                if (st.speedParameter < 0 ||
                    c.parameters[static_cast<std::size_t>(st.speedParameter)].type != PT::Float)
                    return Fail(sat + ": \"speedParameter\" \"" + pn + "\" is not a float parameter");
            }
            layer.states.push_back(std::move(st));
        }
        // Without this key the layer keeps the default state that its struct starts with.
        if (lj.contains("defaultState")) {
            if (!lj["defaultState"].is_string()) return Fail(at + ": \"defaultState\" must be a state name");
            layer.defaultState = layer.FindState(lj["defaultState"].get<std::string>());
            if (layer.defaultState < 0)
                return Fail(at + ": unknown default state \"" + lj["defaultState"].get<std::string>() + "\"");
        }
        if (lj.contains("transitions")) {
            if (!lj["transitions"].is_array()) return Fail(at + ": \"transitions\" must be an array");
            for (std::size_t ti = 0; ti < lj["transitions"].size(); ++ti) {
                const json& tj = lj["transitions"][ti];
                std::string tat = at + " transition " + std::to_string(ti);
                if (!tj.is_object()) return Fail(tat + ": must be an object");
                if (!tj.contains("from") || !tj["from"].is_string() || !tj.contains("to") || !tj["to"].is_string())
                    return Fail(tat + ": needs \"from\" and \"to\" state names");
                std::string from = tj["from"].get<std::string>(), to = tj["to"].get<std::string>();
                AnimatorStateTransition tr;
                tr.destination = layer.FindState(to);
                if (tr.destination < 0) return Fail(tat + ": unknown state \"" + to + "\"");
                // Stays -1 for a transition from "Any State", which decides below which list
                // receives it. The text is compared before the state lookup, so it is reserved as
                // a source name.
                int src = -1;
                if (from != "Any State") {
                    src = layer.FindState(from);
                    if (src < 0) return Fail(tat + ": unknown state \"" + from + "\"");
                }
                if (tj.contains("conditions")) {
                    if (!tj["conditions"].is_array()) return Fail(tat + ": \"conditions\" must be an array");
                    for (std::size_t k = 0; k < tj["conditions"].size(); ++k) {
                        AnimatorCondition cond;
                        if (!Condition(tj["conditions"][k], cond, tat + " condition " + std::to_string(k)))
                            return false;
                        tr.conditions.push_back(cond);
                    }
                }
                // The checks run left to right and stop at the first failure, whose message is
                // already set. Missing keys keep the struct's defaults, and exitTime, duration and
                // offset must not be negative.
                if (!Bool(tj, "hasExitTime", tr.hasExitTime, tat) || !Number(tj, "exitTime", tr.exitTime, tat, true) ||
                    !Number(tj, "duration", tr.duration, tat, true) || !Number(tj, "offset", tr.offset, tat, true) ||
                    !Bool(tj, "canTransitionToSelf", tr.canTransitionToSelf, tat))
                    return false;
                // Without either it would fire on every update.
                if (!tr.hasExitTime && tr.conditions.empty())
                    return Fail(tat + ": needs a condition or an exit time");
                // Either way transitions are appended, so within each list they keep the order of
                // the file.
                if (src < 0)
                    layer.anyStateTransitions.push_back(std::move(tr));
                else
                    layer.states[static_cast<std::size_t>(src)].transitions.push_back(std::move(tr));
            }
        }
        c.layers.push_back(std::move(layer));
        return true;
    }

    // Name, parameters and clips are optional, but there must be at least one layer, and a layer
    // needs at least one state. The order of the calls matters, because layers look up both
    // parameters and clips.
    bool Parse(const json& j) {
        if (!j.is_object()) return Fail("expected an object at the top");
        if (j.contains("name")) {
            if (!j["name"].is_string()) return Fail("\"name\" must be a string");
            c.name = j["name"].get<std::string>();
        }
        if (!Parameters(j) || !Clips(j)) return false;
        if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty())
            return Fail("\"layers\" must be a non-empty array");
        for (std::size_t i = 0; i < j["layers"].size(); ++i)
            if (!Layer(j["layers"][i], i)) return false;
        return true;
    }
};

} // namespace

// Exact, case-sensitive match that returns the index, or -1 if there is none. The parser uses it
// to resolve names and also to detect duplicates while the list is still growing.
int AnimatorControllerLayer::FindState(const std::string& stateName) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// Works like FindState, with the index counted over all of the controller's parameters. While
// parsing, it sees just those added so far.
int AnimatorController::FindParameter(const std::string& parameterName) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

// The path also serves as the source name, so it starts the error messages and supplies a
// controller name when the JSON has none. A file that cannot be read gives null.
std::shared_ptr<AnimatorController> AnimatorController::LoadFromFile(const std::string& path, std::string* error) {
    std::string text;
    if (!Resources::ReadFile(path, text)) {
        std::string e = path + ": cannot be read";
        if (error) *error = e;
        else Log::Error(e);
        return nullptr;
    }
    return FromJsonText(text, path, error);
}

// Returns a complete controller or null. On failure the half-filled one is released with the local
// pointer. `error` is written only on failure, so callers should test the returned pointer.
std::shared_ptr<AnimatorController> AnimatorController::FromJsonText(const std::string& text,
                                                                     const std::string& source, std::string* error) {
    auto c = std::make_shared<AnimatorController>();
    Parser p{source, {}, *c};
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        p.Fail(std::string("not valid JSON (") + e.what() + ")");
    }
    // After a syntax error `j` is still null, and parsing it would replace the useful message with
    // "expected an object at the top". The empty check prevents that.
    if (p.error.empty() && p.Parse(j)) {
        if (c->name.empty()) {
            // Takes the file name up to its first dot: "anims/hero.controller.json" gives "hero".
            // Without a slash, find_last_of returns npos and adding 1 wraps to 0, so the whole
            // source is used; without a dot, nothing is cut off.
            std::string base = source.substr(source.find_last_of("/\\") + 1);
            c->name = base.substr(0, base.find('.'));
        }
        return c;
    }
    if (error) *error = p.error;
    else Log::Error(p.error);
    return nullptr;
}

} // namespace engine
