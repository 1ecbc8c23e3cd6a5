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
    if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0)) return 1.0f;
    float match = std::clamp(std::isfinite(matchWidthOrHeight) ? matchWidthOrHeight : 0.0f, 0.0f, 1.0f);
    float lw = std::log2(static_cast<float>(Screen::width) / referenceResolution.x);
    float lh = std::log2(static_cast<float>(Screen::height) / referenceResolution.y);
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
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>(); c && (c->overrideSorting || c->isRootCanvas()))
            return c->sortingOrder;
    return sortingOrder;
}

void Canvas::ForceUpdateCanvases() {
    for (Canvas* c : AllCanvases())
        if (c->gameObject() && c->isRootCanvas()) c->UpdateLayout();
}

void Canvas::GetRootCanvases(std::vector<Canvas*>& out) {
    out.clear();
    const auto& all = AllCanvases();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->gameObject() && !(*it)->IsDestroyRequested() && (*it)->isActiveAndEnabled() && (*it)->isRootCanvas())
            out.push_back(*it);
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder > b->sortingOrder; });
}

// Nested canvases are laid out by their root's pass.
void Canvas::LateUpdate() {
    if (isRootCanvas()) UpdateLayout();
}

void Canvas::UpdateLayout() {
    if (m_updating || !gameObject()) return;
    if (!isRootCanvas()) {
        Canvas* root = nullptr;
        for (Transform* t = transform()->parent(); t; t = t->parent())
            if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) root = c;
        if (root) root->UpdateLayout();
        return;
    }
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) rt = gameObject()->AddComponent<RectTransform>();
    m_updating = true;
    m_changed = false;
    std::uint64_t before = rt->version();
    rt->SetRoot({static_cast<float>(Screen::width), static_cast<float>(Screen::height)}, ComputedScaleFactor());
    m_changed = rt->version() != before;
    m_graphics.clear();
    bool active = gameObject()->activeInHierarchy() && enabled();
    Visit(transform(), nullptr, sortingOrder, active);
    if (m_changed) ++m_rebuilds;
    m_updating = false;
}

void Canvas::Visit(Transform* t, RectTransform* parentRect, int sorting, bool active) {
    GameObject* go = t->gameObject();
    active = active && go->activeSelf();
    RectTransform* rt = RectTransform::Of(go);
    if (!rt) {
        // Not a UI object: its children still lay out against the nearest rectangle above.
        for (Transform* child : t->children()) Visit(child, parentRect, sorting, active);
        return;
    }
    const RectTransform::Roles& roles = rt->roles();
    if (t != transform() && roles.canvas && roles.canvas->overrideSorting && roles.canvas->enabled() &&
        !roles.canvas->IsDestroyRequested())
        sorting = roles.canvas->sortingOrder;
    auto usable = [](Behaviour* b) { return b->enabled() && !b->IsDestroyRequested(); };
    if (t != transform()) {
        if (rt->Refresh(parentRect)) m_changed = true;
        // Controllers see this frame's rectangle (a fitter wraps text at the current width).
        if (active && !roles.controllers.empty()) {
            for (LayoutController* lc : roles.controllers)
                if (usable(lc)) lc->ApplySelf(*rt, parentRect);
            if (rt->Refresh(parentRect)) m_changed = true;
        }
    }
    if (active) {
        for (LayoutController* lc : roles.controllers)
            if (usable(lc)) lc->ApplyChildren(*rt);
        for (Graphic* g : roles.graphics) {
            if (!usable(g)) continue;
            g->m_drawOrder = static_cast<int>(m_graphics.size());
            g->m_sortingOrder = sorting;
            g->Refresh();
            m_graphics.push_back(g);
        }
    }
    for (Transform* child : t->children()) Visit(child, rt, sorting, active);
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

ENGINE_ENUM_NAMED(Canvas::ScaleMode, "Canvas.ScaleMode") {
    type.Value("ConstantPixelSize", Canvas::ScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", Canvas::ScaleMode::ScaleWithScreenSize);
}

ENGINE_COMPONENT(Canvas) {
    type.Base<Behaviour>()
        .Field("uiScaleMode", &Canvas::uiScaleMode)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting);
}

} // namespace engine
