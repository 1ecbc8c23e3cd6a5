/*
 * Holds the one World of scenes, objects and queues, and takes components through Awake, OnEnable,
 * Start, the three steps and destruction. A new component enters through NotifyComponentAdded,
 * wakes at once or when the outermost batch ends, waits in startQueue and is then called by
 * RunStep. Leaving a list writes null into the slot instead of shifting entries, so loops by index
 * stay valid, and EndOfFrame closes the gaps. Callbacks may destroy other objects, so loops that
 * run them often hold control blocks and test the object pointer before touching a component
 * again.
 */
#include "engine/scene/SceneRuntime.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/detail/World.h"

namespace engine {

namespace detail {

World& W() {
    // Never destroyed: objects left at exit stay reachable instead of being torn down late.
    static World& w = *new World;
    return w;
}

SceneData* FindScene(std::uint32_t handle) {
    auto& s = W().scenes;
    auto it = s.find(handle);
    return it == s.end() ? nullptr : it->second.get();
}

std::uint32_t NewScene(const std::string& name, bool loaded) {
    World& w = W();
    auto d = std::make_unique<SceneData>();
    // Reset does not rewind this counter, so a handle kept from before a reset does not match a
    // scene made soon after it.
    d->handle = w.nextHandle++;
    d->name = name;
    d->loaded = loaded;
    std::uint32_t h = d->handle;
    w.scenes.emplace(h, std::move(d));
    return h;
}

// Repairs a stale active handle: it adopts the first usable scene, or creates a loaded "Untitled"
// one, and stores the choice. Callers therefore always get a scene.
SceneData& ActiveOrDefault() {
    World& w = W();
    if (SceneData* s = FindScene(w.active)) return *s;
    for (auto& [h, s] : w.scenes)
        if (s->loaded && !s->persistent && !s->unloading) {
            w.active = h;
            return *s;
        }
    w.active = NewScene("Untitled", true);
    return *FindScene(w.active);
}

namespace {

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// Only components that override a step join its list, so idle components cost nothing.
bool Overrides(Component* c, void (Component::*step)()) {
    using Raw = void (*)(Component*);
    // A plain Component, whose steps resolve to the base versions.
    static Component probe;
    // GCC can turn a bound member function pointer into the address the virtual call would reach.
    // A different address from the probe's means that c's class overrides the step.
    return reinterpret_cast<Raw>(c->*step) != reinterpret_cast<Raw>(probe.*step);
}
#pragma GCC diagnostic pop
#else
// Without that extension every component joins all three lists, at the price of calls to base
// steps.
bool Overrides(Component*, void (Component::*)()) { return true; }
#endif

// Indexed in parallel with World::steps and m_stepSlot, so the order must match kFixed, kUpdate
// and kLate.
void (Component::*const kStepFns[3])() = {&Component::FixedUpdate, &Component::Update, &Component::LateUpdate};

bool Alive(const Object* o) { return o && o->Control()->object != nullptr; }

// Takes c out of a queue without scanning it when its remembered slot still holds it;
// a stale slot falls back to the scan, so order and contents never depend on the hint.
void Unqueue(std::vector<Component*>& queue, int& slot, Component* c) {
    // The range test guards the indexing: slot 5 in a queue that now holds 2 entries goes to the
    // scan. Writing null keeps the other entries' slots right and lets a running loop carry on.
    if (slot >= 0 && slot < static_cast<int>(queue.size()) && queue[static_cast<std::size_t>(slot)] == c)
        queue[static_cast<std::size_t>(slot)] = nullptr;
    else
        std::replace(queue.begin(), queue.end(), c, static_cast<Component*>(nullptr));
    slot = -1;
}

void Enqueue(std::vector<Component*>& queue, int& slot, Component* c) {
    slot = static_cast<int>(queue.size());
    queue.push_back(c);
}

} // namespace

void Internals::JoinSteps(Component* c) {
    World& w = W();
    // Set even when c overrides no step. It says that c has passed joinLater, and RunStarts
    // requires it before calling Start.
    c->m_inSteps = true;
    for (int i = 0; i < 3; ++i) {
        if (!Overrides(c, kStepFns[i])) continue;
        c->m_stepSlot[i] = static_cast<int>(w.steps[i].size());
        w.steps[i].push_back(c);
    }
}

// The lists hold raw pointers, so this must run before a component is freed. The flags tell which
// queues may still contain it, which avoids searching the others.
void Internals::LeaveSteps(Component* c) {
    World& w = W();
    for (int i = 0; i < 3; ++i) {
        int slot = c->m_stepSlot[i];
        if (slot >= 0 && slot < static_cast<int>(w.steps[i].size()) && w.steps[i][static_cast<std::size_t>(slot)] == c) {
            w.steps[i][static_cast<std::size_t>(slot)] = nullptr;
            // The gap stays until CompactSteps, because a RunStep loop may be going over this list
            // now.
            w.stepsHaveGaps = true;
        }
        c->m_stepSlot[i] = -1;
    }
    // A component that is not in the steps yet may still be waiting in joinLater.
    if (!c->m_inSteps) Unqueue(w.joinLater, c->m_joinSlot, c);
    if (c->m_startQueued) Unqueue(w.startQueue, c->m_startSlot, c);
    if (c->m_pendingAwake) Unqueue(w.batch, c->m_batchSlot, c);
    c->m_inSteps = false;
    c->m_startQueued = false;
    c->m_pendingAwake = false;
}

// Slides live entries over the nulls in order and rewrites their slots: [A, null, B] becomes [A,
// B], and B's slot goes from 2 to 1. It moves entries, so it must not run inside a RunStep loop;
// EndOfFrame calls it after the steps.
void Internals::CompactSteps() {
    World& w = W();
    if (!w.stepsHaveGaps) return;
    w.stepsHaveGaps = false;
    for (int i = 0; i < 3; ++i) {
        auto& list = w.steps[i];
        std::size_t out = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (!list[k]) continue;
            list[k]->m_stepSlot[i] = static_cast<int>(out);
            list[out++] = list[k];
        }
        list.resize(out);
    }
}

void Internals::RunStarts() {
    World& w = W();
    // Start may enable further components; they are appended and handled in this pass.
    for (std::size_t i = 0; i < w.startQueue.size(); ++i) {
        Component* c = w.startQueue[i];
        // A component added during the frame stays queued here until EndOfFrame has joined it to
        // the steps.
        if (!c || !c->m_inSteps) continue;
        w.startQueue[i] = nullptr;
        c->m_startQueued = false;
        // A component disabled since it was queued drops out without Start; EnableComponent queues
        // it again next time.
        if (!c->m_started && !c->IsDestroyRequested() && c->isActiveAndEnabled()) {
            // Set before the call, so a disable and enable inside Start cannot queue a second
            // Start.
            c->m_started = true;
            c->Start();
        }
    }
    std::erase(w.startQueue, nullptr);
    // Erasing the nulls shifted the entries, so the remembered slots are renewed.
    for (std::size_t i = 0; i < w.startQueue.size(); ++i) w.startQueue[i]->m_startSlot = static_cast<int>(i);
}

void Internals::RunStep(int step) {
    World& w = W();
    // Stays set until EndOfFrame, so components added from here on go to joinLater and not into
    // lists being stepped.
    w.inFrame = true;
    RunStarts();
    auto fn = kStepFns[step];
    auto& list = w.steps[step];
    // The length is fixed up front, so an entry appended during the loop would wait for the next
    // run of this step.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        // Null marks a component destroyed earlier in this step. The m_started test holds back one
        // that an earlier callback enabled just now, whose Start has yet to run.
        if (!c || !c->m_started || c->IsDestroyRequested() || !c->isActiveAndEnabled()) continue;
        (c->*fn)();
    }
}

// Puts each parent before its children; DestroyNow walks the result backwards to free children
// first.
void Internals::CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* t : go->transform()->children()) CollectSubtree(t->gameObject(), out);
}

// All state is set before OnEnable, and c is not touched afterwards, because the callback may
// disable or destroy it. A component that has already started is not queued for Start again.
void Internals::EnableComponent(Component* c) {
    World& w = W();
    c->m_enabledCalled = true;
    if (!c->m_started && !c->m_startQueued) {
        c->m_startQueued = true;
        Enqueue(w.startQueue, c->m_startSlot, c);
    }
    c->OnEnable();
}

void Internals::DisableComponent(Component* c) {
    // Cleared first, so a nested disable from within OnDisable does not call it twice.
    c->m_enabledCalled = false;
    c->OnDisable();
}

void Internals::AddRoot(GameObject* go) {
    if (SceneData* s = FindScene(go->scene().handle())) s->roots.push_back(go);
}

void Internals::RemoveRoot(GameObject* go) {
    if (SceneData* s = FindScene(go->scene().handle())) std::erase(s->roots, go);
}

// Changes only the stored handles. Moving the object between root lists is left to the caller, as
// Transform::SetParent does.
void Internals::SetSceneRecursive(GameObject* go, std::uint32_t handle) {
    go->m_scene = Scene(handle);
    for (Transform* t : go->transform()->children()) SetSceneRecursive(t->gameObject(), handle);
}

namespace {

// Working lists of RefreshActive, kept between calls so that objects switched on and off during
// play cost no heap; one set per nesting level, since Awake and OnEnable may switch others.
struct ActiveScratch {
    std::vector<GameObject*> changed, stack;
    std::vector<Component*> comps;
    std::vector<std::shared_ptr<ObjectControl>> keep;
};

// Each live lease uses the pool entry at its nesting depth: the outer call gets entry 0, a call
// made from its callbacks gets entry 1. Leases must end in reverse order, which holds for scoped
// locals.
class ScratchLease {
public:
    ScratchLease() {
        auto& pool = Pool();
        // Entries sit behind unique_ptr, so growing the pool does not move the lists an outer
        // lease is using.
        if (Depth() == pool.size()) pool.push_back(std::make_unique<ActiveScratch>());
        m_s = pool[Depth()++].get();
    }
    ~ScratchLease() {
        m_s->changed.clear();
        m_s->stack.clear();
        m_s->comps.clear();
        m_s->keep.clear(); // lets go of the objects' control blocks now
        --Depth();
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    ActiveScratch& operator*() const { return *m_s; }

private:
    static std::vector<std::unique_ptr<ActiveScratch>>& Pool() {
        static std::vector<std::unique_ptr<ActiveScratch>> pool;
        return pool;
    }
    static std::size_t& Depth() {
        static std::size_t depth = 0;
        return depth;
    }
    ActiveScratch* m_s;
};

} // namespace

// Works in two phases: first it updates the flags of the whole subtree, then it runs callbacks, so
// a callback sees the final states. If root's own state does not change, nothing below it does
// either, hence the early return.
void Internals::RefreshActive(GameObject* root) {
    Transform* parent = root->transform()->parent();
    bool want = root->activeSelf() && (!parent || parent->gameObject()->activeInHierarchy());
    if (want == root->m_activeInHierarchy) return;

    ScratchLease lease;
    ActiveScratch& scratch = *lease;
    std::vector<GameObject*>& changed = scratch.changed;
    std::vector<GameObject*>& stack = scratch.stack;
    stack.push_back(root);
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        Transform* p = go->transform()->parent();
        // A parent is updated before its children are pushed, so p already has its new state here.
        bool state = go->activeSelf() && (go == root ? (!p || p->gameObject()->activeInHierarchy()) : p->gameObject()->activeInHierarchy());
        // Ends the descent: a child switched off by itself stays inactive when its parent is
        // enabled, and so does everything below it.
        if (state == go->m_activeInHierarchy) continue;
        go->m_activeInHierarchy = state;
        changed.push_back(go);
        const auto& ch = go->transform()->children();
        // Pushed in reverse so the first child is popped first, which keeps callbacks in sibling
        // order.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
    }

    std::vector<Component*>& comps = scratch.comps;
    for (GameObject* go : changed)
        for (const auto& c : go->components()) comps.push_back(c.get());
    std::vector<std::shared_ptr<ObjectControl>>& keep = scratch.keep;
    keep.reserve(comps.size());
    for (Component* c : comps) keep.push_back(c->Control());

    for (std::size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i];
        // The control block is tested first, since c may already be freed by an earlier callback.
        // Components with a pending Awake are left to EndBatch.
        if (!keep[i]->object || c->m_pendingAwake || c->IsDestroyRequested()) continue;
        GameObject* go = c->gameObject();
        if (want) {
            if (!go->activeInHierarchy()) continue;
            if (!c->m_awoken) {
                c->m_awoken = true;
                c->Awake();
            }
            // Awake may have destroyed c, switched its object off or already led to its OnEnable,
            // so all of that is tested afresh.
            if (keep[i]->object && go->activeInHierarchy() && c->enabled() && !c->m_enabledCalled) EnableComponent(c);
        } else if (c->m_enabledCalled && !go->activeInHierarchy()) {
            DisableComponent(c);
        }
    }
}

// Marks the whole subtree now, so steps skip it for the rest of the frame, but queues only the
// requested object. Memory is freed when EndOfFrame drains the queue; a repeated request is
// dropped.
void Internals::RequestDestroy(Object* obj) {
    if (!obj || obj->IsDestroyRequested()) return;
    World& w = W();
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        std::vector<GameObject*> all;
        CollectSubtree(go, all);
        for (GameObject* g : all) {
            g->m_destroyRequested = true;
            for (const auto& c : g->components()) c->m_destroyRequested = true;
        }
    } else if (auto* c = dynamic_cast<Component*>(obj)) {
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("Destroy: a Transform cannot be destroyed on its own; destroy its GameObject (\"" +
                       c->gameObject()->name + "\")");
            return;
        }
        c->m_destroyRequested = true;
    } else {
        obj->m_destroyRequested = true;
    }
    // Queues the control block and not the pointer, so an object freed before the queue is drained
    // is recognised and skipped.
    w.destroyQueue.push_back(obj->Control());
}

void Internals::DestroyNow(Object* obj, bool callbacks) {
    if (!Alive(obj)) return;
    World& w = W();
    if (auto* c = dynamic_cast<Component*>(obj)) {
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("DestroyImmediate: a Transform cannot be destroyed on its own; destroy its GameObject");
            return;
        }
        c->m_destroyRequested = true;
        auto control = c->Control();
        if (callbacks) {
            if (c->m_enabledCalled) DisableComponent(c);
            // OnDisable may have freed c, hence the test. OnDestroy goes only to components that
            // had Awake.
            if (control->object && c->m_awoken) c->OnDestroy();
        }
        if (!control->object) return;
        LeaveSteps(c);
        GameObject* go = c->gameObject();
        auto& list = go->m_components;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == c) {
                // Takes ownership before the erase, so the destructor runs at the end of this
                // block, when the list no longer holds the component.
                std::unique_ptr<Component> doomed = std::move(*it);
                list.erase(it);
                --w.liveComponents;
                break;
            }
        return;
    }
    auto* go = dynamic_cast<GameObject*>(obj);
    if (!go) return;

    std::vector<GameObject*> all;
    CollectSubtree(go, all);
    for (GameObject* g : all) {
        // Marked before any callback, so a deferred Destroy of any of these from OnDisable or
        // OnDestroy is ignored.
        g->m_destroyRequested = true;
        for (const auto& c : g->components()) c->m_destroyRequested = true;
    }
    if (callbacks) {
        std::vector<Component*> comps;
        std::vector<std::shared_ptr<ObjectControl>> keep;
        for (GameObject* g : all)
            for (const auto& c : g->components()) {
                comps.push_back(c.get());
                keep.push_back(c->Control());
            }
        // Every OnDisable in the subtree comes before the first OnDestroy, hence two loops.
        for (std::size_t i = 0; i < comps.size(); ++i)
            if (keep[i]->object && comps[i]->m_enabledCalled) DisableComponent(comps[i]);
        for (std::size_t i = 0; i < comps.size(); ++i)
            if (keep[i]->object && comps[i]->m_awoken) comps[i]->OnDestroy();
        // A callback may have destroyed go immediately, and then nothing is left to free here.
        if (!Alive(go)) return;
        // Callbacks may have moved objects around; free what is below go now.
        all.clear();
        CollectSubtree(go, all);
    }

    Transform* t = go->transform();
    // Only the top needs unlinking from outside; the links below it go away with the objects.
    if (Transform* p = t->parent()) {
        std::erase(p->m_children, t);
        t->m_parent = nullptr;
    } else {
        RemoveRoot(go);
    }
    // Backwards, so children are deleted before their parents.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        GameObject* g = *it;
        for (const auto& c : g->components()) {
            LeaveSteps(c.get());
            --w.liveComponents;
        }
        // Fills the gap with the last object instead of shifting: removing B from [A, B, C] leaves
        // [A, C] with C at index 1. If g is itself the last, it is written over itself and popped.
        // World order is therefore not creation order.
        GameObject* last = w.objects.back();
        w.objects[g->m_worldIndex] = last;
        last->m_worldIndex = g->m_worldIndex;
        w.objects.pop_back();
        delete g;
    }
}

void Internals::BeginBatch() { ++W().batchDepth; }

void Internals::EndBatch() {
    World& w = W();
    // Only the outermost call goes on: from depth 2 the first EndBatch reaches 1 and returns.
    if (--w.batchDepth > 0) return;
    std::vector<Component*> list;
    // Swapped out, so a batch opened by one of the callbacks below starts with an empty queue.
    list.swap(w.batch);
    std::vector<std::shared_ptr<ObjectControl>> keep;
    keep.reserve(list.size());
    // One pass before any Awake: a big level's components do not all fit in the caches.
    for (Component* c : list) {
        if (c) c->m_pendingAwake = false;
        // Null entries are kept so that keep and list share the same indices.
        keep.push_back(c ? c->Control() : nullptr);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        // Components of inactive objects are passed over; RefreshActive wakes them when the object
        // becomes active.
        if (!c || !keep[i]->object || c->IsDestroyRequested() || !c->gameObject()->activeInHierarchy()) continue;
        if (!c->m_awoken) {
            c->m_awoken = true;
            c->Awake();
        }
        if (keep[i]->object && c->gameObject()->activeInHierarchy() && c->enabled() && !c->m_enabledCalled)
            EnableComponent(c);
    }
}

void Internals::AbortBatch(std::vector<GameObject*>& roots) {
    // No callbacks, as the objects have not been woken. DestroyNow also takes their components out
    // of the batch queue.
    for (GameObject* go : roots) DestroyNow(go, false);
    roots.clear();
}

} // namespace detail

using namespace detail;
using I = Internals;

void SceneRuntime::Reset() {
    World& w = W();
    std::vector<GameObject*> all;
    all.swap(w.objects);
    // Newest first: later objects tend to hold on to earlier ones, rarely the other way round.
    std::sort(all.begin(), all.end(), [](GameObject* a, GameObject* b) { return a->GetInstanceID() > b->GetInstanceID(); });
    // Deleted directly, with no unlinking, so the step lists and queues hold dangling pointers
    // until they are cleared below.
    for (GameObject* go : all) delete go;
    w.scenes.clear();
    w.active = 0;
    w.persistent = 0;
    w.liveComponents = 0;
    for (auto& s : w.steps) s.clear();
    w.stepsHaveGaps = false;
    w.joinLater.clear();
    w.startQueue.clear();
    w.destroyQueue.clear();
    w.delayed.clear();
    w.inFrame = false;
    w.batchDepth = 0;
    w.batch.clear();
    w.ops.clear();
    w.sceneLoaded.Clear();
    w.sceneUnloaded.Clear();
}

void SceneRuntime::ProcessPendingOperations() {
    World& w = W();
    std::vector<PendingOp> ops;
    // Swapped out, so operations queued by callbacks during this pass wait for the next call.
    ops.swap(w.ops);
    for (auto& p : ops) {
        if (p.load) {
            I::LoadNow(p.name, p.mode);
        } else {
            I::UnloadNow(p.handle);
        }
        // Done means finished, not succeeded: a load that failed also ends with progress 1 and
        // fires completed. Both fields are set first, so handlers see the final state.
        p.op->m_progress = 1.0f;
        p.op->m_done = true;
        p.op->completed.Invoke();
    }
}

void SceneRuntime::FixedUpdate() { I::RunStep(kFixed); }
void SceneRuntime::Update() { I::RunStep(kUpdate); }
void SceneRuntime::LateUpdate() { I::RunStep(kLate); }

// Due delayed destroys enter the queue before it is drained, and the lists are compacted after the
// frees that leave gaps in them. Waiting components join last, when the destroyed ones are already
// nulled out of joinLater.
void SceneRuntime::EndOfFrame() {
    World& w = W();
    if (!w.delayed.empty()) {
        std::vector<Delayed> due;
        for (auto it = w.delayed.begin(); it != w.delayed.end();) {
            // The object was destroyed before its delay ran out, so the entry is dropped.
            if (!it->control->object) {
                it = w.delayed.erase(it);
            } else if (it->due <= Time::time) {
                due.push_back(*it);
                it = w.delayed.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& d : due)
            if (d.control->object) I::RequestDestroy(d.control->object);
    }
    // OnDestroy may destroy more; keep going until nothing is left.
    while (!w.destroyQueue.empty()) {
        std::vector<std::shared_ptr<ObjectControl>> q;
        q.swap(w.destroyQueue);
        for (auto& c : q)
            if (c->object) I::DestroyNow(c->object, true);
    }
    I::CompactSteps();
    std::vector<Component*> join;
    join.swap(w.joinLater);
    for (Component* c : join)
        if (c) I::JoinSteps(c);
    w.inFrame = false;
}

// Adding during a frame delays only the joining of the steps; outside a batch, Awake and OnEnable
// still run within this call.
void SceneRuntime::NotifyComponentAdded(Component* c) {
    World& w = W();
    ++w.liveComponents;
    if (w.inFrame) Enqueue(w.joinLater, c->m_joinSlot, c);
    else I::JoinSteps(c);
    if (w.batchDepth > 0) {
        c->m_pendingAwake = true;
        Enqueue(w.batch, c->m_batchSlot, c);
        return;
    }
    GameObject* go = c->gameObject();
    // On an inactive object Awake waits until RefreshActive turns the object on.
    if (!go->activeInHierarchy()) return;
    // Held across Awake, which may free c.
    auto control = c->Control();
    c->m_awoken = true;
    c->Awake();
    if (control->object && !c->IsDestroyRequested() && go->activeInHierarchy() && c->enabled() && !c->m_enabledCalled)
        I::EnableComponent(c);
}

std::size_t SceneRuntime::LiveComponentCount() { return W().liveComponents; }

} // namespace engine
