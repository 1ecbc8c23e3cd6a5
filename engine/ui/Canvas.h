#pragma once
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"

namespace engine {

class RectTransform;
class Transform;

// A screen-space canvas: the root of a UI tree that covers the whole screen. With
// ScaleWithScreenSize, one canvas unit is scaleFactor pixels, where scaleFactor blends the
// width and height ratios of the screen to referenceResolution in log space by
// matchWidthOrHeight (0 matches width, 1 matches height). Canvases with a higher sortingOrder
// are drawn over, and receive touches before, lower ones. A Canvas inside another canvas's tree
// lays out as part of it; with overrideSorting its subtree uses its own sortingOrder.
class Canvas final : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0;
    float scaleFactor = 1; // used by ConstantPixelSize
    int sortingOrder = 0;
    bool overrideSorting = false;

    Canvas();
    ~Canvas() override;

    // Pixels per canvas unit for the current screen.
    float ComputedScaleFactor() const;
    bool isRootCanvas() const;
    // The sorting order this canvas's graphics are drawn with.
    int EffectiveSortingOrder() const;

    // Brings rectangles, layout and graphics of this canvas up to date; cheap when nothing changed.
    void UpdateLayout();
    // The same for every root canvas.
    static void ForceUpdateCanvases();
    // Every live root canvas, highest sorting order first (ties: the later created first).
    static void GetRootCanvases(std::vector<Canvas*>& out);

    // Graphics of this canvas in draw order (back to front), brought up to date first; inactive
    // and disabled ones are left out. Valid until objects are destroyed or the next update.
    const std::vector<Graphic*>& graphics() {
        UpdateLayout();
        return m_graphics;
    }
    // Every quad of this canvas in draw order, in screen pixels, with CanvasGroup alpha applied;
    // fully transparent quads are left out.
    void CollectQuads(std::vector<UIQuad>& out);
    // Counts layout passes that found a change (for tests and benchmarks).
    int layoutRebuilds() const { return m_rebuilds; }

    void LateUpdate() override;

private:
    void Visit(Transform* t, RectTransform* parentRect, int sorting, bool active);

    std::vector<Graphic*> m_graphics;
    bool m_updating = false;
    int m_rebuilds = 0;
    bool m_changed = false;
};

} // namespace engine
