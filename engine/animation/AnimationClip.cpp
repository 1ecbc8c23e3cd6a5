/*
 * Turns the JSON form of an animation clip into curves and events that can be sampled by time.
 * Each curve's property name is split into a kind, a name and a part, so that a later binding can
 * switch on the kind. Keys are checked, given any missing slopes and handed to an AnimationCurve,
 * while events are checked and then put in time order. The length comes last, because it may
 * depend on the latest key of all curves. The first problem found ends the load with a null clip
 * and an error text that says where it was.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

// Index of a one-character part within the given letters: "z" in "xyz" is 2 and "a" in "rgba" is
// 3. An empty, longer or unlisted part gives -1, which Parse reports as an error.
int AxisOf(const std::string& s, const char* letters) {
    if (s.size() != 1) return -1;
    for (int i = 0; letters[i]; ++i)
        if (s[0] == letters[i]) return i;
    return -1;
}

// Finite as a float, which is how every number is kept.
bool Finite(const nlohmann::json& v) { return v.is_number() && std::isfinite(static_cast<float>(v.get<double>())); }

} // namespace

// Tests the forms from the most fixed to the most open: the word "active", the transform names,
// "material", and then any other head as a component type. The result is reset first, so a caller
// can reuse one object, but after a false return it may be partly filled.
bool AnimatedProperty::Parse(const std::string& p, AnimatedProperty& out, std::string& error) {
    out = AnimatedProperty();
    if (p == "active") {
        out.kind = Kind::active;
        return true;
    }
    auto dot = p.find('.');
    // After this check both head and rest hold at least one character, so "x", ".x" and "x." are
    // refused here.
    if (dot == std::string::npos || dot == 0 || dot + 1 >= p.size()) {
        error = "unknown property \"" + p + "\"";
        return false;
    }
    std::string head = p.substr(0, dot), rest = p.substr(dot + 1);
    struct Transformish { const char* name; Kind kind; };
    const Transformish table[] = {{"localPosition", Kind::position},      {"localEulerAngles", Kind::euler},
                                  {"localEulerAnglesRaw", Kind::euler},   {"rotation", Kind::euler},
                                  {"localScale", Kind::scale}};
    for (const auto& t : table) {
        if (head != t.name) continue;
        out.kind = t.kind;
        out.axis = AxisOf(rest, "xyz");
        if (out.axis < 0) {
            error = "property \"" + p + "\" needs a .x, .y or .z part";
            return false;
        }
        return true;
    }
    // One more dot decides between the two material kinds: "material._Opacity" is a float named
    // _Opacity, while "material._Color.g" is the colour _Color with axis 1.
    if (head == "material") {
        auto d2 = rest.find('.');
        if (d2 == std::string::npos) {
            out.kind = Kind::materialFloat;
            out.name = rest;
            return true;
        }
        out.kind = Kind::materialColor;
        out.name = rest.substr(0, d2);
        out.axis = AxisOf(rest.substr(d2 + 1), "rgba");
        if (out.name.empty() || out.axis < 0) {
            error = "property \"" + p + "\" needs a colour part .r, .g, .b or .a";
            return false;
        }
        return true;
    }
    // Nothing is looked up here, so a misspelt component or field passes and shows up only when an
    // animator binds the clip. "Light.color.r" becomes name "Light" and field "color.r".
    out.kind = Kind::field;
    out.name = head;
    out.field = rest;
    return true;
}

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j, const std::string& where,
                                                       std::string& error) {
    auto fail = [&](const std::string& what) -> std::shared_ptr<AnimationClip> {
        error = where + ": " + what;
        return nullptr;
    };
    if (!j.is_object()) return fail("a clip must be an object");
    auto clip = std::make_shared<AnimationClip>();
    if (j.contains("name")) {
        if (!j["name"].is_string()) return fail("\"name\" must be a string");
        clip->name = j["name"].get<std::string>();
    }
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) return fail("\"loop\" must be true or false");
        clip->loop = j["loop"].get<bool>();
    }
    bool hasLength = j.contains("length");
    if (hasLength) {
        if (!Finite(j["length"]) || j["length"].get<double>() < 0) return fail("\"length\" must be a number >= 0");
        clip->length = j["length"].get<float>();
    }
    float lastKey = 0;
    if (j.contains("curves")) {
        if (!j["curves"].is_array()) return fail("\"curves\" must be an array");
        for (std::size_t ci = 0; ci < j["curves"].size(); ++ci) {
            const auto& c = j["curves"][ci];
            std::string at = "curve " + std::to_string(ci);
            if (!c.is_object()) return fail(at + ": must be an object");
            Curve curve;
            if (c.contains("path")) {
                if (!c["path"].is_string()) return fail(at + ": \"path\" must be a string");
                curve.path = c["path"].get<std::string>();
            }
            if (!c.contains("property") || !c["property"].is_string()) return fail(at + ": \"property\" is missing");
            curve.propertyName = c["property"].get<std::string>();
            std::string perr;
            if (!AnimatedProperty::Parse(curve.propertyName, curve.property, perr)) return fail(at + ": " + perr);
            std::string interp = "linear";
            if (c.contains("interpolation")) {
                if (!c["interpolation"].is_string()) return fail(at + ": \"interpolation\" must be a string");
                interp = c["interpolation"].get<std::string>();
                if (interp != "linear" && interp != "smooth" && interp != "constant")
                    return fail(at + ": unknown interpolation \"" + interp + "\"");
            }
            if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty())
                return fail(at + ": \"keys\" must be a non-empty array");
            std::vector<Keyframe> keys;
            std::vector<bool> hasTangents;
            for (std::size_t ki = 0; ki < c["keys"].size(); ++ki) {
                const auto& k = c["keys"][ki];
                std::string kat = at + " key " + std::to_string(ki);
                Keyframe kf;
                bool tangents = false;
                if (k.is_array()) {
                    if ((k.size() != 2 && k.size() != 4) || !std::all_of(k.begin(), k.end(), Finite))
                        return fail(kat + ": expected [time, value] or [time, value, inTangent, outTangent]");
                    kf.time = k[0].get<float>();
                    kf.value = k[1].get<float>();
                    if (k.size() == 4) {
                        kf.inTangent = k[2].get<float>();
                        kf.outTangent = k[3].get<float>();
                        tangents = true;
                    }
                } else if (k.is_object()) {
                    if (!k.contains("time") || !Finite(k["time"]) || !k.contains("value") || !Finite(k["value"]))
                        return fail(kat + ": needs numeric \"time\" and \"value\"");
                    kf.time = k["time"].get<float>();
                    kf.value = k["value"].get<float>();
                    if (k.contains("inTangent") || k.contains("outTangent")) {
                        if ((k.contains("inTangent") && !k["inTangent"].is_number()) ||
                            (k.contains("outTangent") && !k["outTangent"].is_number()))
                            return fail(kat + ": tangents must be numbers");
                        // Giving one tangent is enough to count as explicit: the absent one
                        // becomes 0, a flat slope, and the interpolation mode no longer applies to
                        // this key.
                        kf.inTangent = k.value("inTangent", 0.0f);
                        kf.outTangent = k.value("outTangent", 0.0f);
                        tangents = true;
                    }
                } else {
                    return fail(kat + ": expected an array or an object");
                }
                if (kf.time < 0) return fail(kat + ": time must be >= 0");
                // Strictly rising times keep the divisor of the linear slopes below above zero,
                // and make keys.back() the latest key.
                if (!keys.empty() && kf.time <= keys.back().time) return fail(kat + ": key times must increase");
                keys.push_back(kf);
                hasTangents.push_back(tangents);
            }
            // Keys without tangents get the slopes of the interpolation asked for.
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (hasTangents[i]) continue;
                if (interp == "constant") {
                    // Constant is stored as infinite slopes on both sides of the key. With
                    // "smooth" neither branch runs, and the key keeps the tangents that Keyframe
                    // starts with.
                    keys[i].inTangent = keys[i].outTangent = std::numeric_limits<float>::infinity();
                } else if (interp == "linear") {
                    // Each side takes the slope to its neighbour: for keys (0, 0), (0.5, 2) and
                    // (1, 1) the middle key gets 4 in and -2 out. The outer side of the first and
                    // last key has no neighbour and is left as it was.
                    if (i > 0)
                        keys[i].inTangent = (keys[i].value - keys[i - 1].value) / (keys[i].time - keys[i - 1].time);
                    if (i + 1 < keys.size())
                        keys[i].outTangent = (keys[i + 1].value - keys[i].value) / (keys[i + 1].time - keys[i].time);
                }
            }
            lastKey = std::max(lastKey, keys.back().time);
            curve.curve = AnimationCurve(std::move(keys));
            clip->curves.push_back(std::move(curve));
        }
    }
    if (j.contains("events")) {
        if (!j["events"].is_array()) return fail("\"events\" must be an array");
        for (std::size_t ei = 0; ei < j["events"].size(); ++ei) {
            const auto& e = j["events"][ei];
            std::string at = "event " + std::to_string(ei);
            if (!e.is_object()) return fail(at + ": must be an object");
            AnimationEvent ev;
            if (!e.contains("time") || !Finite(e["time"]) || e["time"].get<double>() < 0)
                return fail(at + ": \"time\" must be a number >= 0");
            ev.time = e["time"].get<float>();
            if (!e.contains("function") || !e["function"].is_string() || e["function"].get<std::string>().empty())
                return fail(at + ": \"function\" must name a method");
            ev.functionName = e["function"].get<std::string>();
            // Counts the arguments because each one present overwrites ev.arg; more than one is
            // refused below, so the kind kept matches the single value given.
            int args = 0;
            if (e.contains("int")) {
                if (!e["int"].is_number_integer()) return fail(at + ": \"int\" must be an integer");
                ev.arg = AnimationEvent::Arg::intArg;
                ev.intParameter = e["int"].get<int>();
                ++args;
            }
            if (e.contains("float")) {
                if (!Finite(e["float"])) return fail(at + ": \"float\" must be a number");
                ev.arg = AnimationEvent::Arg::floatArg;
                ev.floatParameter = e["float"].get<float>();
                ++args;
            }
            if (e.contains("string")) {
                if (!e["string"].is_string()) return fail(at + ": \"string\" must be a string");
                ev.arg = AnimationEvent::Arg::stringArg;
                ev.stringParameter = e["string"].get<std::string>();
                ++args;
            }
            if (args > 1) return fail(at + ": give at most one of \"int\", \"float\" and \"string\"");
            clip->events.push_back(std::move(ev));
        }
        // A stable sort keeps events that share a time in the order they were written, which is
        // then the order they are queued in. It also puts the latest event at the back for the
        // length check below.
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    // With no length given, keys ending at 0.5 s make the clip 0.5 s long, so an event at 0.6 s is
    // refused and one at 0.5 s is accepted. A clip of events alone then has length 0 and needs an
    // explicit length for an event after 0.
    if (!hasLength) clip->length = lastKey;
    if (!clip->events.empty() && clip->events.back().time > clip->length)
        return fail("event at " + std::to_string(clip->events.back().time) + " s lies beyond the clip's length");
    return clip;
}

} // namespace engine
