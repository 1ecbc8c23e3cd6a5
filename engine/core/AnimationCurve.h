#pragma once
#include <initializer_list>
#include <vector>

namespace engine {

// One key of a curve. Tangents are slopes (value per second). An infinite tangent on either
// side of a segment makes that segment a constant step holding the earlier key's value.
struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;

    constexpr Keyframe() = default;
    constexpr Keyframe(float t, float v) : time(t), value(v) {}
    constexpr Keyframe(float t, float v, float in, float out) : time(t), value(v), inTangent(in), outTangent(out) {}
    constexpr bool operator==(const Keyframe&) const = default;
};

// Cubic Hermite key curve. Outside the keys it holds the first and last value; a curve
// with no keys evaluates to 0.
class AnimationCurve {
public:
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> keys);
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Straight line from (t0, v0) to (t1, v1); a single key when t0 == t1.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Flat tangents at both ends: slow start, slow finish.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    float Evaluate(float time) const;
    // True when the curve holds one value at every time (every key the same value, every
    // segment level or a step); `value` is that value.
    bool IsFlat(float& value) const {
        value = m_flatValue;
        return m_flat;
    }

    // Inserts in time order and returns the key's index; -1 if a key already has that time
    // (the curve is unchanged then).
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    bool RemoveKey(int index);
    // Replaces the key at index and keeps the keys in time order; returns its new index, or
    // -1 when index is out of range or the time is taken by another key.
    int MoveKey(int index, const Keyframe& key);

    const std::vector<Keyframe>& keys() const { return m_keys; }
    // Replaces all keys; they are sorted by time.
    void SetKeys(std::vector<Keyframe> keys);
    int length() const { return static_cast<int>(m_keys.size()); }
    const Keyframe& operator[](int i) const { return m_keys[static_cast<std::size_t>(i)]; }

private:
    void NoteFlat();
    std::vector<Keyframe> m_keys;
    bool m_flat = false;
    float m_flatValue = 0;
};

} // namespace engine
