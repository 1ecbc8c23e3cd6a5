/*
 * Turns layout settings into RectTransform fields: a group writes the anchors, size and position
 * of its active children, a fitter the size of its own rectangle. Measuring is recursive:
 * LayoutUtility::PreferredSize asks a nested group, which asks LayoutUtility again for its
 * children. Parent and own sizes come from lastRect(), which computes nothing, so the caller must
 * have refreshed those rectangles beforehand. The written fields show on screen only once the
 * rectangles they belong to are recomputed.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
// Refills `out` in sibling order, which is the order of placement. Only the child's own active
// flag counts, and a child without a RectTransform takes no room and no spacing.
void ActiveChildren(RectTransform& self, std::vector<RectTransform*>& out) {
    out.clear();
    for (Transform* c : self.transform()->children()) {
        if (!c->gameObject()->activeSelf()) continue;
        if (auto* rt = RectTransform::Of(c->gameObject())) out.push_back(rt);
    }
}

float Axis(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }

Vector2 ParentSize(RectTransform* parent) {
    return parent ? parent->lastRect().size() : Vector2::zero();
}
} // namespace

// A usable group wins over a Text on the same object. Disabled components and those waiting for
// destruction are passed over here because roles() lists them too.
float LayoutUtility::PreferredSize(RectTransform& rt, int axis) {
    const RectTransform::Roles& roles = rt.roles();
    if (auto* g = roles.group; g && g->enabled() && !g->IsDestroyRequested()) return g->PreferredSize(rt, axis);
    if (auto* t = roles.text; t && t->enabled() && !t->IsDestroyRequested()) return axis == 0 ? t->preferredWidth() : t->preferredHeight();
    // With equal anchors sizeDelta is the plain size and is current even if the child was not
    // computed yet. If the anchors differ on either axis, both axes are read from the last
    // computed rectangle instead.
    Vector2 box = rt.anchorMax - rt.anchorMin;
    if (box.x == 0 && box.y == 0) return Axis(rt.sizeDelta, axis);
    return Axis(rt.lastRect().size(), axis);
}

float LayoutGroupBase::PreferredSize(RectTransform& self, int axis) const {
    // One list per nesting depth: nested groups ask for their children's sizes recursively.
    thread_local std::vector<std::vector<RectTransform*>> pool;
    thread_local std::size_t depth = 0;
    if (pool.size() <= depth) pool.resize(depth + 1);
    std::vector<RectTransform*>& list = pool[depth];
    ActiveChildren(self, list);
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } guard;
    // True when the asked axis is the layout direction, where sizes add up; on the other axis the
    // largest child counts. A horizontal group with padding 10 + 10, spacing 5 and children 30, 40
    // and 50 wide wants 20 + 120 + 10 = 150; with top and bottom padding 4 and a tallest child of
    // 20 it wants a height of 28.
    bool along = (axis == 1) == m_vertical;
    float total = axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
    float cross = 0;
    for (RectTransform* c : list) {
        float s = LayoutUtility::PreferredSize(*c, axis);
        if (along) total += s;
        else cross = std::max(cross, s);
    }
    if (along && !list.empty()) total += spacing * static_cast<float>(list.size() - 1);
    return along ? total : total + cross;
}

void LayoutGroupBase::ApplyChildren(RectTransform& self) {
    static thread_local std::vector<RectTransform*> children;
    ActiveChildren(self, children);
    // Must come before the arithmetic below: n is unsigned, so n - 1 would wrap for no children,
    // and `shared` divides by n.
    if (children.empty()) return;
    Rect r = self.lastRect();
    float innerW = r.width - padding.left - padding.right;
    float innerH = r.height - padding.top - padding.bottom;
    int main = m_vertical ? 1 : 0, crossAxis = 1 - main;
    float innerMain = m_vertical ? innerH : innerW, innerCross = m_vertical ? innerW : innerH;
    // A NaN would pass through clamp and spoil the positions, so a value that is not finite
    // becomes 0.
    float align = std::clamp(std::isfinite(childAlignment) ? childAlignment : 0.0f, 0.0f, 1.0f);
    std::size_t n = children.size();
    float spaceTotal = spacing * static_cast<float>(n - 1);
    // The equal share under childControlSize: 200 units with two children and spacing 10 give (200
    // - 10) / 2 = 95 each.
    float shared = (innerMain - spaceTotal) / static_cast<float>(n);

    float used = spaceTotal;
    if (!childControlSize)
        for (RectTransform* c : children) used += LayoutUtility::PreferredSize(*c, main);
    else used = innerMain;
    // Two 50 wide children with spacing 10 use 110 of 200, so at alignment 0.5 the first starts at
    // 45 and the second at 105. Under childControlSize nothing is left over and pos is 0. Children
    // that need more than the space give a negative start unless the alignment is 0.
    float pos = (innerMain - used) * align;

    for (RectTransform* c : children) {
        // Preferred sizes are read before the anchors change, so a stretched child keeps its size.
        float sMain = childControlSize ? shared : LayoutUtility::PreferredSize(*c, main);
        float sCross = childForceExpandCross ? innerCross : LayoutUtility::PreferredSize(*c, crossAxis);
        float crossPos = (innerCross - sCross) * align;
        float w = m_vertical ? sCross : sMain, h = m_vertical ? sMain : sCross;
        float left = padding.left + (m_vertical ? crossPos : pos);
        float top = padding.top + (m_vertical ? pos : crossPos);
        // Equal anchors make sizeDelta the plain size, which PreferredSize reads back on the next
        // pass. A child without group or Text therefore keeps a stretched size after
        // childForceExpandCross is switched off.
        c->anchorMin = c->anchorMax = {0, 1};
        c->sizeDelta = {w, h};
        // `top` counts downwards from the parent's top edge while y grows upwards, hence the
        // minus. A 50 by 20 child with a centred pivot at left 10, top 5 gets (35, -15).
        c->anchoredPosition = {left + c->pivot.x * w, -top - (1 - c->pivot.y) * h};
        pos += sMain + spacing;
    }
}

void ContentSizeFitter::ApplySelf(RectTransform& self, RectTransform* parent) {
    GameObject* go = self.gameObject();
    auto* g = go->GetComponent<LayoutGroupBase>();
    auto* t = go->GetComponent<Text>();
    // Without an enabled group or Text there is no content to measure, and the size stays as it
    // was set.
    if (!(g && g->enabled()) && !(t && t->enabled())) return;
    Vector2 p = ParentSize(parent);
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 ? horizontalFit : verticalFit) != FitMode::PreferredSize) continue;
        float size = g && g->enabled() ? g->PreferredSize(self, axis) : (axis == 0 ? t->preferredWidth() : t->preferredHeight());
        // The part of the size that the anchors already supply is taken off, since sizeDelta is
        // added to it. Anchors spanning a 300 wide parent with content 120 wide give sizeDelta.x =
        // -180.
        float box = axis == 0 ? (self.anchorMax.x - self.anchorMin.x) * p.x : (self.anchorMax.y - self.anchorMin.y) * p.y;
        (axis == 0 ? self.sizeDelta.x : self.sizeDelta.y) = size - box;
    }
}

void AspectRatioFitter::ApplySelf(RectTransform& self, RectTransform* parent) {
    // The negated comparison also turns away a NaN ratio, and the divisions below need a ratio
    // above 0.
    if (aspectMode == AspectMode::None || !(aspectRatio > 0) || !std::isfinite(aspectRatio)) return;
    Vector2 p = ParentSize(parent);
    Vector2 box = Vector2::Scale(self.anchorMax - self.anchorMin, p);
    Vector2 size = box + self.sizeDelta;
    switch (aspectMode) {
    // Only the dependent axis is written. Width 200 at ratio 2 wants height 100; if the anchors
    // supply 30 of it, sizeDelta.y becomes 70.
    case AspectMode::WidthControlsHeight: self.sizeDelta.y = size.x / aspectRatio - box.y; break;
    case AspectMode::HeightControlsWidth: self.sizeDelta.x = size.y * aspectRatio - box.x; break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
        // Guards the division below and also covers a null parent, whose size comes in as zero.
        if (!(p.y > 0)) return;
        // A 400 by 200 parent is wider than ratio 1. FitInParent then takes the height and gives
        // 200 by 200, while EnvelopeParent takes the width and gives 400 by 400, overlapping the
        // parent.
        bool wider = p.x / p.y > aspectRatio;
        bool byHeight = aspectMode == AspectMode::FitInParent ? wider : !wider;
        Vector2 s = byHeight ? Vector2(p.y * aspectRatio, p.y) : Vector2(p.x, p.x / aspectRatio);
        self.anchorMin = Vector2::zero();
        self.anchorMax = Vector2::one();
        self.anchoredPosition = Vector2::zero();
        // The anchors now span the parent, so only the difference is stored: (-200, 0) or (0, 200)
        // in the example above. The pivot decides how that difference is split between the sides;
        // 0.5 centres the rectangle.
        self.sizeDelta = s - p;
        break;
    }
    case AspectMode::None: break;
    }
}

ENGINE_STRUCT(Padding) {
    type.Field("left", &Padding::left).Field("right", &Padding::right).Field("top", &Padding::top).Field("bottom", &Padding::bottom);
}

ENGINE_COMPONENT(LayoutController) { type.Base<Behaviour>(); }

// m_vertical is not registered: the constructors of the two concrete groups fix it.
ENGINE_COMPONENT(LayoutGroupBase) {
    type.Base<LayoutController>()
        .Field("padding", &LayoutGroupBase::padding)
        .Field("spacing", &LayoutGroupBase::spacing)
        .Field("childAlignment", &LayoutGroupBase::childAlignment)
        .Field("childForceExpandCross", &LayoutGroupBase::childForceExpandCross)
        .Field("childControlSize", &LayoutGroupBase::childControlSize);
}
ENGINE_COMPONENT(HorizontalLayoutGroup) { type.Base<LayoutGroupBase>(); }
ENGINE_COMPONENT(VerticalLayoutGroup) { type.Base<LayoutGroupBase>(); }

ENGINE_ENUM_NAMED(ContentSizeFitter::FitMode, "ContentSizeFitter.FitMode") {
    type.Value("Unconstrained", ContentSizeFitter::FitMode::Unconstrained)
        .Value("PreferredSize", ContentSizeFitter::FitMode::PreferredSize);
}
ENGINE_COMPONENT(ContentSizeFitter) {
    type.Base<LayoutController>()
        .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .Field("verticalFit", &ContentSizeFitter::verticalFit);
}

// The names are separate strings, so renaming an enumerator in C++ leaves its registered name as
// it was.
ENGINE_ENUM_NAMED(AspectRatioFitter::AspectMode, "AspectRatioFitter.AspectMode") {
    type.Value("None", AspectRatioFitter::AspectMode::None)
        .Value("WidthControlsHeight", AspectRatioFitter::AspectMode::WidthControlsHeight)
        .Value("HeightControlsWidth", AspectRatioFitter::AspectMode::HeightControlsWidth)
        .Value("FitInParent", AspectRatioFitter::AspectMode::FitInParent)
        .Value("EnvelopeParent", AspectRatioFitter::AspectMode::EnvelopeParent);
}
ENGINE_COMPONENT(AspectRatioFitter) {
    type.Base<LayoutController>()
        .Field("aspectMode", &AspectRatioFitter::aspectMode)
        .Field("aspectRatio", &AspectRatioFitter::aspectRatio);
}

} // namespace engine
