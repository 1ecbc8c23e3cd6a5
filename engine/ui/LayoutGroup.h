#pragma once
#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"

namespace engine {

class RectTransform;

// A component that drives rectangle values during the canvas update: ApplySelf runs before
// its own rectangle is computed (the parent's is ready), ApplyChildren after (before the
// children's). Driven values are written into the RectTransform fields, so they read back.
class LayoutController : public Behaviour {
public:
    virtual void ApplySelf(RectTransform& self, RectTransform* parent) { (void)self; (void)parent; }
    virtual void ApplyChildren(RectTransform& self) { (void)self; }
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Places the active children in a row (horizontal) or a column (vertical, top to bottom) inside
// the padding, `spacing` apart. Each child keeps its own size in the layout direction (its
// preferred size, see LayoutUtility) unless childControlSize stretches all of them to share the
// space; across, childForceExpandCross stretches it to the padded size. childAlignment places
// the block of children and each child across: 0 top-left, 0.5 centre, 1 bottom-right.
class LayoutGroupBase : public LayoutController {
public:
    Padding padding;
    float spacing = 0;
    float childAlignment = 0.5f;
    bool childForceExpandCross = false;
    bool childControlSize = false;

    void ApplyChildren(RectTransform& self) override;
    // Padding plus the children's preferred sizes and the spacing, along `axis` (0 x, 1 y).
    float PreferredSize(RectTransform& self, int axis) const;

protected:
    explicit LayoutGroupBase(bool vertical) : m_vertical(vertical) {}

private:
    bool m_vertical;
};

class HorizontalLayoutGroup final : public LayoutGroupBase {
public:
    HorizontalLayoutGroup() : LayoutGroupBase(false) {}
};

class VerticalLayoutGroup final : public LayoutGroupBase {
public:
    VerticalLayoutGroup() : LayoutGroupBase(true) {}
};

// Sets its own size to the preferred size of its content (a Text's laid-out text or a layout
// group's children) on each axis whose fit is PreferredSize.
class ContentSizeFitter final : public LayoutController {
public:
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void ApplySelf(RectTransform& self, RectTransform* parent) override;
};

// Keeps its rectangle at aspectRatio (width / height).
class AspectRatioFitter final : public LayoutController {
public:
    enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;

    void ApplySelf(RectTransform& self, RectTransform* parent) override;
};

struct LayoutUtility {
    // Preferred size of an object along `axis`: a Text's laid-out size, a layout group's
    // PreferredSize, else its rectangle's size.
    static float PreferredSize(RectTransform& rt, int axis);
};

} // namespace engine
