#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/render/Camera.h"
#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Transform;

// A screen-space canvas: the root of a UI tree that covers the whole screen. With
// ScaleWithScreenSize, one canvas unit is scaleFactor pixels, where scaleFactor blends the
// width and height ratios of the screen to referenceResolution in log space by
// matchWidthOrHeight (0 matches width, 1 matches height); with screenMatchMode Expand it is the
// smaller of the two ratios, so the whole reference area stays on every screen shape. Canvases with a higher sortingOrder
// are drawn over, and receive touches before, lower ones. A Canvas inside another canvas's tree
// lays out as part of it; with overrideSorting its subtree uses its own sortingOrder.
class Canvas final : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0;
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float scaleFactor = 1; // used by ConstantPixelSize
    int sortingOrder = 0;
    bool overrideSorting = false;
    // A camera that draws this canvas into its own picture (Camera::Render), laid out at that
    // picture's size; the screen never shows such a canvas.
    Ref<Camera> worldCamera;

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
    // What the layout passes of this canvas have done so far (for tests and benchmarks).
    struct LayoutStats {
        std::uint64_t passes = 0;
        // Times the list of shown objects was made again after the tree changed.
        std::uint64_t planBuilds = 0;
        // Rectangles computed anew (inputs changed), in passes and for hidden elements asked for.
        std::uint64_t rectsComputed = 0;
        // Objects a pass went through (hidden subtrees are not gone through).
        std::uint64_t nodesVisited = 0;
    };
    const LayoutStats& layoutStats() const { return m_stats; }

    void LateUpdate() override;

private:
    friend class RectTransform;
    // One object of the shown part of the tree, in depth-first order: the canvas object and
    // every descendant reached through active objects only. Children and components are kept
    // by instance id, so a later pass sees any change of the tree without following a pointer
    // to a freed object.
    struct Node {
        Transform* t = nullptr;
        RectTransform* rt = nullptr;               // null: not a UI object
        const RectTransform::Roles* roles = nullptr;
        int parent = -1;                           // index of the node of t's parent
        int rectParent = -1;                       // index of the nearest node above with a rectangle
        std::uint32_t kids = 0, kidCount = 0;      // in m_kids
        std::uint32_t comps = 0, compCount = 0;    // in m_compIds
        std::uint32_t graphics = 0, graphicCount = 0; // in m_planGraphics: the roles' graphics
        int sorting = 0;
    };
    struct Kid {
        std::uint64_t id = 0;
        bool active = false;
    };
    // The node still stands for the same object with the same components and children.
    bool NodeIsCurrent(const Node& n) const;
    void BuildPlan();
    void AddToPlan(Transform* t, int parent, int rectParent);
    // Brings a rectangle below an inactive object up to date with the rectangles above it.
    void RefreshHidden(RectTransform* rt);

    std::vector<Graphic*> m_graphics;
    std::vector<Node> m_plan;
    std::vector<Kid> m_kids;
    std::vector<std::uint64_t> m_compIds;
    std::vector<Graphic*> m_planGraphics;
    std::uint64_t m_pass = 0;
    std::uint64_t m_treeSeen = 0; // Object::structureVersion() as of the last pass
    LayoutStats m_stats;
    bool m_updating = false;
    int m_rebuilds = 0;
    bool m_changed = false;
};

} // namespace engine
