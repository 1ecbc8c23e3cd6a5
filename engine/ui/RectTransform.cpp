/*
 * Computes where UI rectangles lie, from anchors, pivot, offset, size and scale to a rectangle in
 * local units and one in screen pixels. worldRect() leads the way: under a canvas it has the
 * canvas update its layout, elsewhere it refreshes the chain of parents from the top down; rect()
 * and worldScale() call it and then read the cached results. Refresh works from the parent's
 * cached values, so the parent has to be refreshed first. A recomputed rectangle takes a new
 * version number, which its children notice as a changed input.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>
#include <typeinfo>

#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
// One counter serves all rectangles, so a version number is not shared by two parents. It starts
// at 1 because 0 marks a rectangle that was not computed yet.
std::uint64_t g_nextVersion = 1;

// Looks at the direct parent only; an object in between that has no RectTransform gives null.
RectTransform* ParentRect(const Transform* t) {
    Transform* p = t ? t->parent() : nullptr;
    return p ? RectTransform::Of(p->gameObject()) : nullptr;
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
Vector2 Finite(Vector2 v) { return {Finite(v.x), Finite(v.y)}; }
} // namespace

// The anchor box cancels out of the lower-left corner, so the offset needs only sizeDelta. On one
// axis, position 10 with sizeDelta -20 and pivot 0.5 gives offsetMin 20 and offsetMax 0.
Vector2 RectTransform::offsetMin() const { return anchoredPosition - Vector2::Scale(sizeDelta, pivot); }

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition + Vector2::Scale(sizeDelta, Vector2::one() - pivot);
}

// The inverse of offsetMin() and offsetMax(). sizeDelta has to be set first because the position
// is derived from the new value.
void RectTransform::SetOffsets(Vector2 mn, Vector2 mx) {
    sizeDelta = mx - mn;
    anchoredPosition = mn + Vector2::Scale(sizeDelta, pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float size) {
    RectTransform* parent = ParentRect(transform());
    Vector2 parentSize = parent ? parent->rect().size()
                                : Vector2(static_cast<float>(Screen::width), static_cast<float>(Screen::height));
    // The anchors' share is taken off: size 600 with anchors spanning an 800 wide parent stores
    // -200. The anchors stay as they are, so the size still follows the parent afterwards.
    if (horizontal) sizeDelta.x = size - (anchorMax.x - anchorMin.x) * parentSize.x;
    else sizeDelta.y = size - (anchorMax.y - anchorMin.y) * parentSize.y;
}

Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    // Walks on to the top instead of stopping at the first hit, so with nested canvases the
    // outermost one is returned.
    for (Transform* t = transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    return found;
}

Rect RectTransform::rect() {
    worldRect();
    return m_rect;
}

Vector2 RectTransform::worldScale() {
    worldRect();
    return m_worldScale;
}

Rect RectTransform::worldRect() {
    if (Canvas* c = canvas()) {
        c->UpdateLayout();
        // A differing pass number means the last canvas pass did not reach this rectangle, so it
        // is brought up to date by itself. During an update the cached value is returned as it
        // stands.
        if (!c->m_updating && m_pass != c->m_pass) c->RefreshHidden(this);
        return m_worldRect;
    }
    // Outside any canvas: lay out against the screen, one unit per pixel.
    RectTransform* parent = ParentRect(transform());
    // No ancestor has a canvas here, so the recursion climbs to the topmost rectangle and
    // refreshes on the way back down.
    if (parent) parent->worldRect();
    Refresh(parent);
    return m_worldRect;
}

// The root takes its placement from the screen and overwrites its own public fields. scaleFactor
// must not be 0, since the size is divided by it.
void RectTransform::SetRoot(Vector2 screenSize, float scaleFactor) {
    Inputs in;
    in.sizeDelta = screenSize;
    in.scale = {scaleFactor, scaleFactor};
    // Inputs serves here only as a key made of screen size and scale factor. While that key stays
    // the same, changes made to the root's public fields are not undone.
    if (m_valid && in == m_inputs) return;
    m_inputs = in;
    m_valid = true;
    // A 1920 by 1080 screen at factor 2 is 960 by 540 units, with the pivot at pixel (960, 540).
    float w = screenSize.x / scaleFactor, h = screenSize.y / scaleFactor;
    anchorMin = anchorMax = Vector2::zero();
    pivot = {0.5f, 0.5f};
    sizeDelta = {w, h};
    anchoredPosition = {w * 0.5f, h * 0.5f};
    m_rect = {-w * 0.5f, -h * 0.5f, w, h};
    m_worldScale = {scaleFactor, scaleFactor};
    m_worldPivot = {screenSize.x * 0.5f, screenSize.y * 0.5f};
    m_worldRect = {0, 0, screenSize.x, screenSize.y};
    m_version = g_nextVersion++;
}

bool RectTransform::Refresh(RectTransform* parent) {
    const Vector3& s = gameObject()->transform()->localScale;
    // Most calls find nothing changed: compare the raw values first (a non-finite one never
    // matches and takes the full path).
    if (m_valid && anchorMin == m_inputs.anchorMin && anchorMax == m_inputs.anchorMax && pivot == m_inputs.pivot &&
        anchoredPosition == m_inputs.anchoredPosition && sizeDelta == m_inputs.sizeDelta && s.x == m_inputs.scale.x &&
        s.y == m_inputs.scale.y && parent == m_inputs.parent &&
        (parent ? parent->m_version
                : static_cast<std::uint64_t>(Screen::width) << 32 | static_cast<std::uint32_t>(Screen::height)) ==
            m_inputs.parentVersion)
        return false;
    Inputs in;
    in.anchorMin = Finite(anchorMin);
    in.anchorMax = Finite(anchorMax);
    in.pivot = Finite(pivot);
    in.anchoredPosition = Finite(anchoredPosition);
    in.sizeDelta = Finite(sizeDelta);
    in.scale = Finite(Vector2(s.x, s.y));
    in.parent = parent;
    in.parentVersion = parent ? parent->m_version : 0;
    // Without a parent the screen size takes the version's place, width in the upper 32 bits and
    // height in the lower, so a resize counts as a change.
    if (!parent) in.parentVersion = static_cast<std::uint64_t>(Screen::width) << 32 | static_cast<std::uint32_t>(Screen::height);
    // A NaN field fails the comparison above on each call. Its cleaned value 0 matches here, so
    // the version does not rise and the children are not recomputed for nothing.
    if (m_valid && in == m_inputs) return false;
    m_inputs = in;
    m_valid = true;

    Rect p;
    Vector2 parentPivot, parentScale{1, 1};
    if (parent) {
        p = parent->m_rect;
        parentPivot = parent->m_worldPivot;
        parentScale = parent->m_worldScale;
    } else {
        p = {0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
    }
    // The parent's rectangle is relative to the parent's pivot, and so are the box and
    // pivotInParent.
    Vector2 boxMin = p.min() + Vector2::Scale(in.anchorMin, p.size());
    Vector2 boxMax = p.min() + Vector2::Scale(in.anchorMax, p.size());
    Vector2 box = boxMax - boxMin;
    Vector2 size = box + in.sizeDelta;
    // Take a 200 by 100 parent with centred pivot at pixel (400, 300) and scale 2. A 40 by 20
    // child with centred anchors, pivot (0, 0) and position (10, 0) gets its pivot at pixel (420,
    // 300) and the screen rectangle (420, 300, 80, 40) at scale 1.
    Vector2 pivotInParent = boxMin + Vector2::Scale(box, in.pivot) + in.anchoredPosition;
    m_rect = {-in.pivot.x * size.x, -in.pivot.y * size.y, size.x, size.y};
    m_worldScale = Vector2::Scale(parentScale, in.scale);
    // The pivot moves with the parent's scale only, so the object's own localScale grows it around
    // its pivot.
    m_worldPivot = parentPivot + Vector2::Scale(pivotInParent, parentScale);
    Vector2 a = m_worldPivot + Vector2::Scale(m_rect.min(), m_worldScale);
    Vector2 b = m_worldPivot + Vector2::Scale(m_rect.max(), m_worldScale);
    // A negative scale swaps the corners; taking the smaller one and the absolute size keeps width
    // and height from going negative.
    m_worldRect = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    m_version = g_nextVersion++;
    return true;
}

RectTransform* RectTransform::Of(const GameObject* go) {
    if (!go) return nullptr;
    const auto& comps = go->components();
    const Component* second = comps.size() > 1 ? comps[1].get() : nullptr;
    // Comparing the exact type is enough because RectTransform is final. Any other arrangement
    // goes to the slower search below.
    if (second && typeid(*second) == typeid(RectTransform) && !second->IsDestroyRequested())
        return static_cast<RectTransform*>(comps[1].get());
    return go->GetComponent<RectTransform>();
}

// Rebuilds the lists when a component was added, removed or moved. Disabled components are listed
// as well, so callers must check enabled() themselves. For canvas, group and text the first match
// wins, and a group appears among the controllers too.
const RectTransform::Roles& RectTransform::roles() {
    const auto& comps = gameObject()->components();
    bool same = comps.size() == m_roles.seen.size();
    for (std::size_t i = 0; same && i < comps.size(); ++i) same = comps[i]->GetInstanceID() == m_roles.seen[i];
    if (same) return m_roles;
    m_roles = Roles{};
    for (const auto& c : comps) {
        m_roles.seen.push_back(c->GetInstanceID());
        if (auto* lc = dynamic_cast<LayoutController*>(c.get())) m_roles.controllers.push_back(lc);
        if (auto* g = dynamic_cast<Graphic*>(c.get())) m_roles.graphics.push_back(g);
        if (auto* cv = dynamic_cast<Canvas*>(c.get()); cv && !m_roles.canvas) m_roles.canvas = cv;
        if (auto* lg = dynamic_cast<LayoutGroupBase*>(c.get()); lg && !m_roles.group) m_roles.group = lg;
        if (auto* tx = dynamic_cast<Text*>(c.get()); tx && !m_roles.text) m_roles.text = tx;
    }
    return m_roles;
}

ENGINE_COMPONENT(RectTransform) {
    type.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

} // namespace engine
