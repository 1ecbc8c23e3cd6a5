/*
 * Keeps one number in a range, lets pointer presses, drags and steps change it, and shows it
 * through a fill, a handle and a label. A pointer event enters at HandleEvent, ValueAt turns its x
 * into a value, and Set passes that to Apply. Apply is the one place that stores the value: it
 * cleans the number, moves the visuals and tells listeners last. Start takes the same route
 * without the event.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/reflect/Registry.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

float Slider::ValueAt(float x, const Rect& track, float min, float max, bool whole) {
    // A track of no width or a non-finite x counts as the left end. With track.x 100, width 200
    // and x 150, f is 0.25, which is 2.5 on a range of 0..10.
    float f = track.width > 0 && std::isfinite(x) ? (x - track.x) / track.width : 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    const float v = min + (max - min) * f;
    return whole ? std::nearbyint(v) : v;
}

bool Slider::IsInteractable() const {
    return interactable && gameObject() && CanvasGroup::Evaluate(gameObject()).interactable;
}

float Slider::Clamped(float v) const {
    // The ends are put in order because std::clamp is undefined when low exceeds high; this lets a
    // range of 10..0 run backwards.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN or infinity keeps the current value, so neither can reach the visuals.
    if (!std::isfinite(v)) v = m_value;
    v = std::clamp(v, lo, hi);
    // Rounding may step past an end that is not whole itself.
    return wholeNumbers ? std::clamp(std::nearbyint(v), std::ceil(lo), std::floor(hi)) : v;
}

float Slider::NormalizedValue() const {
    const float span = maxValue - minValue;
    // A reversed range works too: min 10, max 0 and value 7.5 give -2.5 / -10 = 0.25.
    return span != 0 ? std::clamp((m_value - minValue) / span, 0.0f, 1.0f) : 0.0f;
}

void Slider::Apply(float v, bool notify) {
    v = Clamped(v);
    // Compared after clamping, so dragging further past an end fires nothing.
    const bool changed = v != m_value;
    m_value = v;
    const float f = NormalizedValue();
    if (RectTransform* fill = fillRect.get()) fill->anchorMax.x = f;
    if (RectTransform* handle = handleRect.get()) handle->anchorMin.x = handle->anchorMax.x = f;
    if (Text* t = valueText.get()) {
        if (format) {
            t->text = format(m_value);
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, wholeNumbers ? "%.0f" : "%.2f", static_cast<double>(m_value));
            t->text = buf;
        }
    }
    // A listener that runs here already sees the new value and the moved visuals.
    if (changed && notify) valueChanged.Invoke(m_value);
}

void Slider::Set(float v) { Apply(v, true); }
void Slider::SetWithoutNotify(float v) { Apply(v, false); }

void Slider::Step(int steps) {
    if (IsInteractable() && isActiveAndEnabled()) Set(m_value + static_cast<float>(steps) * step);
}

void Slider::Start() { SetWithoutNotify(m_value); }

bool Slider::Handles(EventTriggerType type) const {
    return type == EventTriggerType::PointerDown || type == EventTriggerType::BeginDrag || type == EventTriggerType::Drag ||
           type == EventTriggerType::EndDrag;
}

void Slider::HandleEvent(EventTriggerType type, PointerEventData& data) {
    if (!IsInteractable()) return;
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    switch (type) {
    case EventTriggerType::PointerDown:
    case EventTriggerType::BeginDrag:
    case EventTriggerType::Drag: Set(ValueAt(data.position.x, rt->worldRect(), minValue, maxValue, wholeNumbers)); break;
    // EndDrag is accepted but changes nothing: the value of the last Drag stands.
    default: break;
    }
}

ENGINE_COMPONENT(Slider) {
    type.Base<Behaviour>()
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("step", &Slider::step)
        .Field("interactable", &Slider::interactable)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("valueText", &Slider::valueText)
        .Method("Set", &Slider::Set)
        .Method("Step", &Slider::Step);
}

} // namespace engine
