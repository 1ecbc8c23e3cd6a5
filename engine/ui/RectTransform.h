#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/scene/Component.h"

namespace engine {

class Canvas;
class GameObject;
class Graphic;
class LayoutController;
class LayoutGroupBase;
class Text;

// Axis-aligned rectangle: position of its lower-left corner and its size (y grows upwards).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 size() const { return {width, height}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    bool operator==(const Rect&) const = default;
};

// The UI rectangle of an object, a component beside its Transform. Its placement in the
// parent's rectangle comes from the anchors, pivot, anchoredPosition and sizeDelta below plus
// the Transform's localScale (x, y); the Transform's position and rotation are not used by UI.
// Units are canvas units (screen pixels divided by the canvas scale factor).
//
// Computed values are cached: the canvas update compares each rectangle's inputs with those it
// last used and recomputes only what changed, so a frame without UI changes does no layout.
// Rectangles below an inactive object are left alone by the canvas update and brought up to
// date when worldRect(), rect() or worldScale() asks for them; lastWorldRect() and the other
// last values of such a rectangle may be older.
class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    // The pivot relative to the anchor reference point (the anchors' box lerped by the pivot).
    Vector2 anchoredPosition;
    // The size minus the anchors' box size (the plain size when both anchors are equal).
    Vector2 sizeDelta{100, 100};

    // Offsets of the rectangle's corners from the anchor box corners (views of the values above).
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsets(Vector2 offsetMin, Vector2 offsetMax);
    void SetSizeWithCurrentAnchors(bool horizontal, float size);

    // Local rectangle relative to the pivot, in this object's units.
    Rect rect();
    // The rectangle on screen, in pixels (origin bottom-left).
    Rect worldRect();
    // Pixels per unit of this object on screen (canvas scale times the scales above it).
    Vector2 worldScale();
    // The canvas this rectangle lays out under (top-most Canvas among its ancestors), or null.
    Canvas* canvas() const;
    // The screen rectangle as of the last canvas update, without updating.
    const Rect& lastWorldRect() const { return m_worldRect; }
    const Rect& lastRect() const { return m_rect; }
    const Vector2& lastWorldScale() const { return m_worldScale; }
    // Bumped each time the computed rectangle changes.
    std::uint64_t version() const { return m_version; }


    // The RectTransform of an object (fast when it follows the Transform), or null.
    static RectTransform* Of(const GameObject* go);
    // For the UI module: the object's components sorted by the roles layout needs, as last
    // seen; checked by pointer on each call so that no frame repeats the type tests.
    struct Roles {
        std::vector<std::uint64_t> seen; // instance ids: a freed component's address may be reused
        std::vector<LayoutController*> controllers;
        std::vector<Graphic*> graphics;
        Canvas* canvas = nullptr;
        LayoutGroupBase* group = nullptr;
        Text* text = nullptr;
    };
    const Roles& roles();

private:
    friend class Canvas;
    struct Inputs {
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, scale;
        std::uint64_t parentVersion = 0;
        const void* parent = nullptr;
        bool operator==(const Inputs&) const = default;
    };
    // Recomputes from the parent's cached values when the inputs changed; true when it did.
    bool Refresh(RectTransform* parent);
    // Whether Refresh(parent) would find its inputs as they were, `scale` being the Transform's
    // localScale; false for no parent (its inputs include the screen size).
    bool Unchanged(const RectTransform* parent, const Vector3& scale) const {
        return m_valid && parent && anchorMin == m_inputs.anchorMin && anchorMax == m_inputs.anchorMax &&
               pivot == m_inputs.pivot && anchoredPosition == m_inputs.anchoredPosition && sizeDelta == m_inputs.sizeDelta &&
               scale.x == m_inputs.scale.x && scale.y == m_inputs.scale.y && parent == m_inputs.parent &&
               parent->m_version == m_inputs.parentVersion;
    }
    void SetRoot(Vector2 screenSize, float scaleFactor);

    Roles m_roles;

    Inputs m_inputs;
    bool m_valid = false;
    Rect m_rect;
    Rect m_worldRect;
    Vector2 m_worldPivot;
    Vector2 m_worldScale{1, 1};
    std::uint64_t m_version = 0;
    std::uint64_t m_pass = 0; // the canvas pass that last went through this rectangle
};

} // namespace engine
