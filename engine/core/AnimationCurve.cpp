/*
 * Evaluates a curve of keys kept in time order, with a cubic Hermite segment between neighbours.
 * The methods that change the keys end in NoteFlat, which records whether the whole curve is one
 * value, so that Evaluate can answer without a search. Code that changes m_keys has to keep both
 * the order and that record.
 */
#include "engine/core/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) { SetKeys(std::vector<Keyframe>(keys)); }
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    // Keys of equal time are all kept, in the order given; AddKey and MoveKey refuse such a key.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    m_keys = std::move(keys);
    NoteFlat();
}

namespace {
// A segment between two keys of one value that holds it: level at both ends, or a step.
bool HoldsValue(const Keyframe& k0, const Keyframe& k1) {
    if (!(k1.time - k0.time > 0) || !std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return true;
    return k0.outTangent == 0 && k1.inTangent == 0;
}
} // namespace

void AnimationCurve::NoteFlat() {
    // A curve without keys is not flat, though it evaluates to 0. The loop stops at the first key
    // that differs or the first segment that leaves the value between its ends.
    m_flat = !m_keys.empty();
    m_flatValue = m_flat ? m_keys.front().value : 0.0f;
    for (std::size_t i = 0; m_flat && i < m_keys.size(); ++i) {
        m_flat = m_keys[i].value == m_flatValue;
        if (m_flat && i > 0) m_flat = HoldsValue(m_keys[i - 1], m_keys[i]);
    }
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe(t0, v0, 0, slope), Keyframe(t1, v1, slope, 0)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    return AnimationCurve({Keyframe(t0, v0, 0, 0), Keyframe(t1, v1, 0, 0)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, value)});
    return AnimationCurve({Keyframe(t0, value, 0, 0), Keyframe(t1, value, 0, 0)});
}

float AnimationCurve::Evaluate(float time) const {
    if (m_flat) return m_flatValue;
    if (m_keys.empty()) return 0;
    const Keyframe& first = m_keys.front();
    const Keyframe& last = m_keys.back();
    if (std::isnan(time) || time <= first.time) return first.value;
    if (time >= last.time) return last.value;
    // first key with a time greater than `time`: the segment's end
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    // The two checks above leave `time` strictly between the first and last key, so both `it` and
    // the key before it exist.
    const Keyframe& k1 = *it;
    const Keyframe& k0 = *(it - 1);
    float dt = k1.time - k0.time;
    if (!(dt > 0)) return k1.value;
    if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return k0.value;
    // A level segment holds its value exactly; the cubic's weights would round it by an ulp.
    if (k0.value == k1.value && k0.outTangent == 0 && k1.inTangent == 0) return k0.value;
    float s = (time - k0.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are per second while s runs 0..1, hence the factor dt. An EaseInOut from 0 to 1
    // over one second gives h01 = 0.15625 at s = 0.25.
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != m_keys.end() && it->time == key.time) return -1;
    it = m_keys.insert(it, key);
    NoteFlat();
    return static_cast<int>(it - m_keys.begin());
}

bool AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) return false;
    m_keys.erase(m_keys.begin() + index);
    NoteFlat();
    return true;
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length()) return -1;
    // Looked for before the erase, so that a refused move leaves the curve as it was. The key's
    // own time is allowed, which lets a caller change just its value or tangents.
    for (int i = 0; i < length(); ++i)
        if (i != index && m_keys[static_cast<std::size_t>(i)].time == key.time) return -1;
    m_keys.erase(m_keys.begin() + index);
    return AddKey(key);
}

} // namespace engine
