/*
 * Turns the touches of a frame into pointer events on scene objects. Process keeps one
 * PointerEventData per finger between frames, hit-tests the touch with EventSystem::Raycast, and
 * looks for handlers from the hit object up through its parents with GetEventHandler. Execute then
 * delivers the event to that one object. Press and drag targets are chosen when the touch begins;
 * Release closes them when it ends, is canceled or the module is disabled.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> s;
    return s;
}

bool Contains(const std::vector<Ref<GameObject>>& v, GameObject* go) {
    for (const auto& r : v)
        if (r.get() == go) return true;
    return false;
}
} // namespace

std::string ScenePath(const GameObject* go) {
    if (!go) return {};
    std::string path = go->name;
    for (Transform* t = go->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name + "/" + path;
    return path;
}

// Delivers to this object alone; callers that want an ancestor find it with GetEventHandler first.
// The result says that handlers were collected, so it stays true when an earlier one disables the
// rest.
bool ExecuteEvents::Execute(GameObject* go, EventTriggerType type, PointerEventData& data) {
    if (!go || go->IsDestroyRequested() || !go->activeInHierarchy()) return false;
    // Handlers may add or remove components: collect first.
    std::vector<Ref<Component>> targets;
    for (auto& c : go->components())
        if (auto* h = dynamic_cast<UIEventHandler*>(c.get()); h && c->isActiveAndEnabled() && !c->IsDestroyRequested() && h->Handles(type))
            targets.emplace_back(c.get());
    // Enabled state is tested again because a handler run earlier in this loop may have disabled
    // this one.
    for (auto& r : targets)
        if (Component* c = r.get(); c && c->isActiveAndEnabled())
            dynamic_cast<UIEventHandler*>(c)->HandleEvent(type, data);
    return !targets.empty();
}

GameObject* ExecuteEvents::GetEventHandler(GameObject* go, EventTriggerType type) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        for (auto& c : t->gameObject()->components())
            if (auto* h = dynamic_cast<UIEventHandler*>(c.get()); h && c->isActiveAndEnabled() && !c->IsDestroyRequested() && h->Handles(type))
                return t->gameObject();
    return nullptr;
}

// Walks from the newest entry back, so a disabled newer system yields to an older one.
// Registration happens in the constructor, when no object may be attached yet, hence the
// gameObject() test.
EventSystem* EventSystem::current() {
    auto& s = Systems();
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if ((*it)->gameObject() && !(*it)->IsDestroyRequested() && (*it)->isActiveAndEnabled()) return *it;
    return nullptr;
}

// Kept from construction to destruction: a scene reset frees objects without OnDisable.
EventSystem::EventSystem() { Systems().push_back(this); }
EventSystem::~EventSystem() { std::erase(Systems(), this); }

// With a threshold of 10, 320 dpi gives 10 * 2 = 20 pixels; 80 dpi gives a scale of 0.5, which is
// raised to 1, so 10. A dpi of 0 or less also counts as 1, and a negative threshold becomes 0.
float EventSystem::DragThresholdPixels() const {
    float scale = Screen::dpi > 0 ? Screen::dpi / 160.0f : 1.0f;
    return std::max(0.0f, pixelDragThreshold) * std::max(scale, 1.0f);
}

void EventSystem::RaycastAll(Vector2 p, std::vector<RaycastResult>& out) {
    out.clear();
    static thread_local std::vector<Canvas*> canvases;
    Canvas::GetRootCanvases(canvases);
    struct Hit {
        Graphic* g;
        int sorting, rank, order;
    };
    static thread_local std::vector<Hit> hits;
    hits.clear();
    for (std::size_t rank = 0; rank < canvases.size(); ++rank) {
        Canvas* c = canvases[rank];
        auto* ray = c->GetComponent<GraphicRaycaster>();
        if (!ray || !ray->enabled()) continue;
        for (Graphic* g : c->graphics()) {
            if (!g->raycastTarget || !g->isActiveAndEnabled() || !g->Raycast(p)) continue;
            if (!CanvasGroup::Evaluate(g->gameObject()).blocksRaycasts) continue;
            hits.push_back({g, g->sortingOrder(), static_cast<int>(rank), g->drawOrder()});
        }
    }
    // Of two hits on one canvas with sorting 0 and draw orders 7 and 3, the 7 comes first; a hit
    // with sorting 1 precedes both. Between canvases of equal sorting, the earlier one in the
    // canvas list wins.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.sorting != b.sorting) return a.sorting > b.sorting;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.order > b.order;
    });
    for (const Hit& h : hits) out.push_back({h.g, h.g->gameObject()});
}

RaycastResult EventSystem::Raycast(Vector2 p) {
    static thread_local std::vector<RaycastResult> all;
    RaycastAll(p, all);
    return all.empty() ? RaycastResult{} : all.front();
}

void StandaloneInputModule::Update() { Process(); }

void StandaloneInputModule::OnDisable() {
    for (auto& [id, p] : m_pointers) Release(p, true);
    m_pointers.clear();
}

// Compares the old and new chains of hit object plus ancestors, so shared ancestors get nothing:
// moving from Panel/A to Panel/B sends exit to A and enter to B, while Panel stays entered.
// p.hovered still holds the old chain while the handlers run.
void StandaloneInputModule::UpdateHover(PointerEventData& p, GameObject* hit) {
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = hit ? hit->transform() : nullptr; t; t = t->parent()) chain.emplace_back(t->gameObject());
    for (auto& old : p.hovered)
        if (GameObject* o = old.get(); o && !Contains(chain, o)) ExecuteEvents::Execute(o, EventTriggerType::PointerExit, p);
    for (auto& now : chain)
        if (GameObject* o = now.get(); o && !Contains(p.hovered, o)) ExecuteEvents::Execute(o, EventTriggerType::PointerEnter, p);
    p.hovered = std::move(chain);
}

// Sends up, then click, then EndDrag, and clears the fields afterwards, so these handlers still
// see the drag state. A canceled release differs just in leaving out the click.
void StandaloneInputModule::Release(PointerEventData& p, bool canceled) {
    GameObject* hit = p.pointerCurrentRaycast.get();
    if (GameObject* press = p.pointerPress.get()) {
        ExecuteEvents::Execute(press, EventTriggerType::PointerUp, p);
        // The release point is resolved to its nearest click handler, so pressing a button's icon
        // and letting go on its label still counts as the same object.
        if (!canceled && p.eligibleForClick && press == ExecuteEvents::GetEventHandler(hit, EventTriggerType::PointerClick))
            ExecuteEvents::Execute(press, EventTriggerType::PointerClick, p);
    }
    if (GameObject* drag = p.pointerDrag.get(); drag && p.dragging) ExecuteEvents::Execute(drag, EventTriggerType::EndDrag, p);
    p.pointerPress.Reset();
    p.pointerDrag.Reset();
    p.dragging = false;
    p.eligibleForClick = false;
    UpdateHover(p, nullptr);
}

void StandaloneInputModule::Process() {
    EventSystem* es = EventSystem::current();
    if (!es || !es->isActiveAndEnabled() || !isActiveAndEnabled()) return;
    for (const Touch& t : Input::touches()) {
        PointerEventData& p = m_pointers[t.fingerId];
        p.pointerId = t.fingerId;
        // Taken before position is overwritten. A beginning touch has no earlier position of its
        // own, so its delta is zeroed below.
        p.delta = t.position - p.position;
        if (t.phase == TouchPhase::Began) p.delta = Vector2::zero();
        p.position = t.position;
        GameObject* hit = EventSystem::Raycast(t.position).gameObject;
        p.pointerCurrentRaycast.Reset(hit);
        switch (t.phase) {
        case TouchPhase::Began: {
            if (p.pointerPress || p.pointerDrag) Release(p, true);
            p.pressPosition = t.position;
            p.dragging = false;
            p.eligibleForClick = true;
            UpdateHover(p, hit);
            // An object that handles clicks but not down still becomes the press target, otherwise
            // Release would have nothing to click.
            GameObject* press = ExecuteEvents::GetEventHandler(hit, EventTriggerType::PointerDown);
            if (press) ExecuteEvents::Execute(press, EventTriggerType::PointerDown, p);
            else press = ExecuteEvents::GetEventHandler(hit, EventTriggerType::PointerClick);
            p.pointerPress.Reset(press);
            p.pointerDrag.Reset(ExecuteEvents::GetEventHandler(hit, EventTriggerType::Drag));
            break;
        }
        case TouchPhase::Moved:
        case TouchPhase::Stationary: {
            UpdateHover(p, hit);
            GameObject* drag = p.pointerDrag.get();
            if (!drag) break;
            // Measured from the press point, not per frame, so slow movement adds up: from (100,
            // 100) to (106, 108) is 10 pixels, enough for a threshold of 10.
            if (!p.dragging && Vector2::Distance(p.position, p.pressPosition) >= es->DragThresholdPixels()) {
                p.dragging = true;
                ExecuteEvents::Execute(drag, EventTriggerType::BeginDrag, p);
            }
            if (!p.dragging) break;
            // When press and drag are the same object, the press stays eligible, so the release
            // can still end in a click.
            if (GameObject* press = p.pointerPress.get(); press && press != drag) {
                ExecuteEvents::Execute(press, EventTriggerType::PointerUp, p);
                p.pointerPress.Reset();
                p.eligibleForClick = false;
            }
            if (t.phase == TouchPhase::Moved) ExecuteEvents::Execute(drag, EventTriggerType::Drag, p);
            break;
        }
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (p.dragging && p.delta != Vector2::zero())
                if (GameObject* drag = p.pointerDrag.get()) ExecuteEvents::Execute(drag, EventTriggerType::Drag, p);
            Release(p, t.phase == TouchPhase::Canceled);
            // p refers into the map, so the entry goes after its last use; the next touch with
            // this id starts from defaults.
            m_pointers.erase(t.fingerId);
            break;
        }
    }
}

ENGINE_COMPONENT(EventSystem) { type.Base<Behaviour>().Field("pixelDragThreshold", &EventSystem::pixelDragThreshold); }
ENGINE_COMPONENT(StandaloneInputModule) { type.Base<Behaviour>(); }
ENGINE_COMPONENT(GraphicRaycaster) { type.Base<Behaviour>(); }

} // namespace engine
