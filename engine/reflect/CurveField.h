/*
 * Lets the reflection layer read and write an AnimationCurve as one list value. Reading gathers
 * keys in a local vector and hands them over in a single SetKeys call, so a value that is not an
 * array leaves the curve untouched, while a bad key is reported and dropped. Writing uses the
 * four-number form, which the reader takes back.
 */
#pragma once
#include <string>

#include "engine/core/AnimationCurve.h"
#include "engine/reflect/Registry.h"

// Curves in scene files: an array of keys, each [time, value] or [time, value, inTangent,
// outTangent], or an object {"time", "value", "inTangent", "outTangent"}. Include this before
// registering an AnimationCurve field.
namespace engine {

template <>
struct ValueOps<AnimationCurve> {
    static constexpr FieldKind kind = FieldKind::List;
    static bool Read(AnimationCurve& v, ValueReader& in) {
        const int n = in.ArraySize();
        if (n < 0) return in.Fail("expected an array of curve keys");
        std::vector<Keyframe> keys;
        for (int i = 0; i < n; ++i) {
            auto el = in.Element(i);
            if (!el) continue;
            float k[4] = {0, 0, 0, 0};
            const int size = el->ArraySize();
            bool ok = false;
            // Two numbers leave the tangents at 0: [1, 5] becomes time 1, value 5, tangents 0 and
            // 0.
            if (size == 2 || size == 4) ok = el->ReadFloats(k, size, "tvio");
            else if (size < 0) {
                bool good = true;
                const bool isObject = el->ForEachMember([&](const std::string& key, ValueReader& value) {
                    double d = 0;
                    int slot = key == "time" ? 0 : key == "value" ? 1 : key == "inTangent" ? 2 : key == "outTangent" ? 3 : -1;
                    // An unknown member or a value that is not a number spoils the whole key; an
                    // absent member just keeps its 0.
                    if (slot < 0 || !value.ReadDouble(d)) {
                        good = false;
                        return;
                    }
                    k[slot] = static_cast<float>(d);
                });
                ok = isObject && good;
            }
            if (!ok) {
                el->Fail("curve key " + std::to_string(i) + " is not [time, value] or [time, value, in, out]");
                continue;
            }
            keys.emplace_back(k[0], k[1], k[2], k[3]);
        }
        v.SetKeys(std::move(keys));
        return true;
    }
    static void Write(const AnimationCurve& v, ValueWriter& out) {
        out.BeginArray();
        for (const Keyframe& k : v.keys()) {
            const float f[4] = {k.time, k.value, k.inTangent, k.outTangent};
            out.AppendElement().WriteFloats(f, 4);
        }
    }
    // A curve has no single number to expose, so float access reports failure.
    static bool GetFloat(const AnimationCurve&, int, float&) { return false; }
    static bool SetFloat(AnimationCurve&, int, float) { return false; }
};

} // namespace engine
