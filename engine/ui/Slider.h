#pragma once
#include <functional>
#include <string>

#include "engine/core/Event.h"
#include "engine/scene/Object.h"
#include "engine/ui/EventSystem.h"

namespace engine {

struct Rect;
class RectTransform;
class Text;

// A value in minValue..maxValue picked along the slider's own rectangle: a press puts the value
// where the pointer lands and a drag carries it along; Step moves it by `step` (the menu focus's
// Left and Right keys call it). fillRect's right anchor and handleRect's anchors follow the
// value's place along the rectangle, and valueText shows it through `format`. valueChanged
// fires whenever the player or Set moves the value; nothing fires while not interactable.
class Slider final : public Behaviour, public UIEventHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    float step = 0.1f;
    bool interactable = true;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Ref<Text> valueText;
    // The text valueText shows; by default the value with no decimals (wholeNumbers) or two.
    std::function<std::string(float)> format;
    Event<float> valueChanged;

    float value() const { return m_value; }
    // Clamps (and rounds with wholeNumbers), moves fill, handle and text, fires valueChanged on a change.
    void Set(float v);
    // As Set, without valueChanged: for a value that changed elsewhere.
    void SetWithoutNotify(float v);
    // Moves the value by `steps` × step when interactable.
    void Step(int steps);
    // Its own flag and the CanvasGroups above.
    bool IsInteractable() const;
    // Where along [0, 1] of the range `v` lies.
    float NormalizedValue() const;
    // The value a pointer at screen x gives on `track` (screen pixels): its place across the
    // track, clamped to the ends, mapped onto min..max, rounded when `whole`.
    static float ValueAt(float x, const Rect& track, float min, float max, bool whole);

    bool Handles(EventTriggerType type) const override;
    void HandleEvent(EventTriggerType type, PointerEventData& data) override;
    void Start() override;

private:
    float Clamped(float v) const;
    void Apply(float v, bool notify);
    float m_value = 0;
};

} // namespace engine
