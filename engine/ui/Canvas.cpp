/*
 * Lays out a tree of UI objects from its root canvas and gathers the graphics to draw.
 * UpdateLayout walks a flat, parent-first list of the shown objects (m_plan), computing
 * rectangles, running layout controllers and refilling m_graphics; nested canvases hand the work
 * to the topmost one. The list is kept between passes and made again only when a node no longer
 * matches the tree. CollectQuads runs the layout first, then turns the graphics into tinted quads.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Font.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// Shared by all canvases, so two passes never get the same number and a rectangle stamped by
// another canvas's pass cannot pass for one of this canvas's.
std::uint64_t g_passes = 0;

// Holds canvases in order of construction, which GetRootCanvases relies on for ties. A canvas
// enters in its constructor, so readers must check gameObject() before using it.
std::vector<Canvas*>& AllCanvases() {
    static std::vector<Canvas*> all;
    return all;
}
} // namespace

Canvas::Canvas() { AllCanvases().push_back(this); }

Canvas::~Canvas() { std::erase(AllCanvases(), this); }

float Canvas::ComputedScaleFactor() const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize)
        return std::isfinite(scaleFactor) && scaleFactor > 1e-4f ? scaleFactor : 1.0f;
    // Written as a negated test so that NaN is turned away along with zero and negative sizes.
    if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0)) return 1.0f;
    if (screenMatchMode == ScreenMatchMode::Expand) {
        float s = std::min(static_cast<float>(Screen::width) / referenceResolution.x,
                           static_cast<float>(Screen::height) / referenceResolution.y);
        return std::isfinite(s) && s > 1e-4f ? s : 1.0f;
    }
    // NaN is replaced before the clamp, which would let it through.
    float match = std::clamp(std::isfinite(matchWidthOrHeight) ? matchWidthOrHeight : 0.0f, 0.0f, 1.0f);
    float lw = std::log2(static_cast<float>(Screen::width) / referenceResolution.x);
    float lh = std::log2(static_cast<float>(Screen::height) / referenceResolution.y);
    // Blending logarithms gives a geometric mean: a 2160x1920 screen against 1080x1920 has lw 1
    // and lh 0, so a match of 0.5 yields 2^0.5, about 1.41. A screen side of zero ends up as zero,
    // infinity or NaN and falls back to 1 below.
    float s = std::exp2(lw + (lh - lw) * match);
    return std::isfinite(s) && s > 1e-4f ? s : 1.0f;
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

int Canvas::EffectiveSortingOrder() const {
    if (overrideSorting || isRootCanvas()) return sortingOrder;
    // The nearest canvas above that overrides sorting decides, or else the topmost one, which
    // always counts as root.
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>(); c && (c->overrideSorting || c->isRootCanvas()))
            return c->sortingOrder;
    return sortingOrder;
}

void Canvas::ForceUpdateCanvases() {
    // Disabled canvases are included: their rectangles are computed, but UpdateLayout leaves their
    // graphics list empty.
    for (Canvas* c : AllCanvases())
        if (c->gameObject() && c->isRootCanvas()) c->UpdateLayout();
}

void Canvas::GetRootCanvases(std::vector<Canvas*>& out) {
    out.clear();
    const auto& all = AllCanvases();
    // Walked backwards so that later canvases come first; the strict comparison in the sort keeps
    // that order for ties. Canvases A, B, C created with orders 0, 5, 0 come out as B, C, A.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->gameObject() && !(*it)->IsDestroyRequested() && (*it)->isActiveAndEnabled() && (*it)->isRootCanvas())
            out.push_back(*it);
    // An insertion sort: stable like stable_sort, and with no buffer to allocate every frame.
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::size_t j = i; j > 0 && out[j]->sortingOrder > out[j - 1]->sortingOrder; --j) std::swap(out[j], out[j - 1]);
}

// Nested canvases are laid out by their root's pass.
void Canvas::LateUpdate() {
    if (isRootCanvas()) UpdateLayout();
}

void Canvas::UpdateLayout() {
    // A call that arrives while a pass is running returns at once instead of starting a second
    // walk over the same lists.
    if (m_updating || !gameObject()) return;
    if (!isRootCanvas()) {
        Canvas* root = nullptr;
        // Runs to the top without stopping, so root ends as the outermost canvas. The pass then
        // fills that canvas's lists and statistics, not this one's.
        for (Transform* t = transform()->parent(); t; t = t->parent())
            if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) root = c;
        if (root) root->UpdateLayout();
        return;
    }
    RectTransform* rootRect = RectTransform::Of(gameObject());
    if (!rootRect) rootRect = gameObject()->AddComponent<RectTransform>();
    m_updating = true;
    std::uint64_t before = rootRect->version();
    rootRect->SetRoot({static_cast<float>(Screen::width), static_cast<float>(Screen::height)}, ComputedScaleFactor());
    // Assigned rather than combined, which also clears the flag left by the previous pass.
    m_changed = rootRect->version() != before;
    bool fresh = false;
    if (m_plan.empty() || m_plan.front().t != transform()) {
        BuildPlan();
        fresh = true;
    }
    // Unchanged since the last pass: no object anywhere changed its components, activity or
    // place, so the list needs no check.
    const std::uint64_t tree = Object::structureVersion();
    const bool quiet = !fresh && tree == m_treeSeen;
    m_pass = ++g_passes;
    ++m_stats.passes;
    m_graphics.clear();
    const bool active = gameObject()->activeInHierarchy() && enabled();
    auto usable = [](const Behaviour* b) { return b->enabled() && !b->IsDestroyRequested(); };
    for (std::size_t i = 0; i < m_plan.size(); ++i) {
        Node& n = m_plan[i];
        // Each node is checked against the tree just before it is used (its parent, checked
        // before it, vouches that it is alive). On a change the list is made again and the pass
        // starts over; what it did so far comes out the same the second time.
        if (!fresh && (quiet ? n.rt && n.rt->IsDestroyRequested() : !NodeIsCurrent(n))) {
            BuildPlan();
            fresh = true;
            m_graphics.clear();
            // The loop's increment wraps this to 0, the canvas node. Since fresh is now true, a
            // pass starts over at most once.
            i = static_cast<std::size_t>(-1);
            continue;
        }
        // Parents come before children in the plan, so the parent's value is already set. Objects
        // without a rectangle still pass it on.
        int sorting = n.parent < 0 ? sortingOrder : m_plan[static_cast<std::size_t>(n.parent)].sorting;
        RectTransform* rt = n.rt;
        if (!rt) {
            n.sorting = sorting;
            continue;
        }
        const RectTransform::Roles& roles = *n.roles;
        if (i != 0 && roles.canvas && roles.canvas->overrideSorting && usable(roles.canvas)) sorting = roles.canvas->sortingOrder;
        n.sorting = sorting;
        if (i != 0) {
            RectTransform* parentRect = n.rectParent < 0 ? nullptr : m_plan[static_cast<std::size_t>(n.rectParent)].rt;
            bool computed = !rt->Unchanged(parentRect, n.t->localScale) && rt->Refresh(parentRect);
            // Controllers see this frame's rectangle (a fitter wraps text at the current width).
            if (active && !roles.controllers.empty()) {
                for (LayoutController* lc : roles.controllers)
                    if (usable(lc)) lc->ApplySelf(*rt, parentRect);
                // Refreshed again because ApplySelf may have changed the rectangle's inputs. The
                // call must stay on the left of the ||, or it would be skipped whenever computed
                // is already true.
                computed = rt->Refresh(parentRect) || computed;
            }
            if (computed) {
                m_changed = true;
                ++m_stats.rectsComputed;
            }
        }
        // Marks the rectangle as up to date for RefreshHidden. This comes before the active test,
        // so it holds under a disabled canvas too.
        rt->m_pass = m_pass;
        if (!active) continue;
        // The children's nodes come later in the plan, so what is set on them here is picked up by
        // their own Refresh in this same pass.
        for (LayoutController* lc : roles.controllers)
            if (usable(lc)) lc->ApplyChildren(*rt);
        Graphic* const* graphics = m_planGraphics.data() + n.graphics;
        for (std::uint32_t k = 0; k < n.graphicCount; ++k) {
            Graphic* g = graphics[k];
            if (!usable(g)) continue;
            g->m_drawOrder = static_cast<int>(m_graphics.size());
            g->m_sortingOrder = sorting;
            g->Refresh();
            m_graphics.push_back(g);
        }
    }
    m_stats.nodesVisited += m_plan.size();
    m_treeSeen = tree;
    if (m_changed) ++m_rebuilds;
    m_updating = false;
}

// Compares ids in order, so reordered siblings count as a change too. The component ids must match
// before n.rt is followed, because a removed RectTransform would leave that pointer dangling.
bool Canvas::NodeIsCurrent(const Node& n) const {
    const auto& comps = n.t->gameObject()->components();
    if (comps.size() != n.compCount) return false;
    const std::uint64_t* ids = m_compIds.data() + n.comps;
    for (std::size_t i = 0; i < comps.size(); ++i)
        if (comps[i]->GetInstanceID() != ids[i]) return false;
    if (n.rt && n.rt->IsDestroyRequested()) return false;
    const auto& kids = n.t->children();
    if (kids.size() != n.kidCount) return false;
    const Kid* want = m_kids.data() + n.kids;
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i]->GetInstanceID() != want[i].id || kids[i]->gameObject()->activeSelf() != want[i].active) return false;
    return true;
}

void Canvas::BuildPlan() {
    ++m_stats.planBuilds;
    m_plan.clear();
    m_kids.clear();
    m_compIds.clear();
    m_planGraphics.clear();
    AddToPlan(transform(), -1, -1);
}

// Appends t and then its active descendants, depth first. Nodes refer to each other and to the
// side arrays by index, since those arrays may move as they grow. For a root with children A and
// B, where A has a child A1, the nodes are root 0, A 1, A1 2, B 3.
void Canvas::AddToPlan(Transform* t, int parent, int rectParent) {
    GameObject* go = t->gameObject();
    const int self = static_cast<int>(m_plan.size());
    Node n;
    n.t = t;
    n.rt = RectTransform::Of(go);
    if (n.rt) {
        n.roles = &n.rt->roles();
        n.graphics = static_cast<std::uint32_t>(m_planGraphics.size());
        n.graphicCount = static_cast<std::uint32_t>(n.roles->graphics.size());
        m_planGraphics.insert(m_planGraphics.end(), n.roles->graphics.begin(), n.roles->graphics.end());
    }
    n.parent = parent;
    n.rectParent = rectParent;
    n.comps = static_cast<std::uint32_t>(m_compIds.size());
    n.compCount = static_cast<std::uint32_t>(go->components().size());
    for (const auto& c : go->components()) m_compIds.push_back(c->GetInstanceID());
    n.kids = static_cast<std::uint32_t>(m_kids.size());
    n.kidCount = static_cast<std::uint32_t>(t->children().size());
    // Inactive children are recorded as well, so that switching one on is noticed. All are added
    // before the recursion, which keeps one node's children contiguous in m_kids.
    for (Transform* child : t->children()) m_kids.push_back({child->GetInstanceID(), child->gameObject()->activeSelf()});
    const int childRectParent = n.rt ? self : rectParent;
    m_plan.push_back(n);
    // Inactive subtrees are left out; their rectangles are brought up to date when asked for.
    for (Transform* child : t->children())
        if (child->gameObject()->activeSelf()) AddToPlan(child, self, childRectParent);
}

// Climbs from rt to the nearest rectangle stamped by the last pass, then refreshes downwards,
// because each rectangle depends on the one above. With B under a hidden A under the root, path is
// B, A, and A is refreshed before B. If no stamped rectangle is found, the topmost one is
// refreshed with a null parent.
void Canvas::RefreshHidden(RectTransform* rt) {
    static thread_local std::vector<RectTransform*> path;
    path.clear();
    RectTransform* above = nullptr;
    for (RectTransform* r = rt; r;) {
        if (r->m_pass == m_pass) {
            above = r;
            break;
        }
        path.push_back(r);
        RectTransform* next = nullptr;
        for (Transform* t = r->transform()->parent(); t && !next; t = t->parent()) next = RectTransform::Of(t->gameObject());
        r = next;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if ((*it)->Refresh(above)) ++m_stats.rectsComputed;
        above = *it;
    }
}

void Canvas::CollectQuads(std::vector<UIQuad>& out) {
    std::uint64_t atlas = GlyphAtlas::Instance().generation();
    UpdateLayout();
    // A text that filled the glyph atlas cleared it under the texts laid out before it.
    if (GlyphAtlas::Instance().generation() != atlas) UpdateLayout();
    for (Graphic* g : m_graphics) {
        float a = CanvasGroup::Evaluate(g->gameObject()).alpha;
        if (a <= 0) continue;
        std::size_t first = out.size();
        g->BuildQuads(out);
        // Drops transparent quads by closing the gaps in place, from first on, so earlier
        // graphics' quads stay untouched. Alphas 1, 0, 0.5 move the third quad into the second
        // slot and leave two.
        std::size_t kept = first;
        for (std::size_t i = first; i < out.size(); ++i) {
            out[i].color = out[i].color * g->tint;
            out[i].color.a *= a;
            if (out[i].color.a > 0) {
                if (kept != i) out[kept] = std::move(out[i]);
                ++kept;
            }
        }
        out.resize(kept);
    }
}

ENGINE_ENUM_NAMED(Canvas::ScreenMatchMode, "Canvas.ScreenMatchMode") {
    type.Value("MatchWidthOrHeight", Canvas::ScreenMatchMode::MatchWidthOrHeight)
        .Value("Expand", Canvas::ScreenMatchMode::Expand);
}
ENGINE_ENUM_NAMED(Canvas::ScaleMode, "Canvas.ScaleMode") {
    type.Value("ConstantPixelSize", Canvas::ScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", Canvas::ScaleMode::ScaleWithScreenSize);
}

ENGINE_COMPONENT(Canvas) {
    type.Base<Behaviour>()
        .Field("uiScaleMode", &Canvas::uiScaleMode)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("screenMatchMode", &Canvas::screenMatchMode)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("worldCamera", &Canvas::worldCamera);
}

} // namespace engine
