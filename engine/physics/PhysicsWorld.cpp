/*
 * Finds trigger contacts and answers ray, sweep and overlap queries over the registered colliders.
 * Each collider has a proxy with its cached world shape and bounds, filed under the grid cells it
 * covers, or in a side list when it covers too many. Sync compares transforms with what was last
 * seen and re-files what changed. Step moves bodies, syncs, collects overlapping pairs, merges
 * them with the previous sorted contacts and sends enter, stay and exit events. Step and the
 * queries share a stamp counter, so a collider reached through several cells is tested once per
 * pass.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {
namespace {

constexpr int kLargeCellCount = 64;   // a collider spanning more cells is kept in a side list
constexpr int kCoordBias = 1 << 20;   // cells are packed as three 21-bit coordinates

// The bias makes negative coordinates non-negative before packing: -1 becomes 1048575 and 0
// becomes 1048576. CellRange limits coordinates to a million either way, which stays inside the
// bias, so the clamp here does not merge cells that come from it.
std::uint64_t PackCell(int x, int y, int z) {
    auto c = [](int v) { return static_cast<std::uint64_t>(std::clamp(v + kCoordBias, 0, (1 << 21) - 1)); };
    return c(x) | (c(y) << 21) | (c(z) << 42);
}

// Exact comparison without tolerance, so the smallest move counts. 0 equals -0, and NaN differs
// from itself.
bool SameKey(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Bounds& b) { return Finite(b.center) && Finite(b.extents); }

constexpr int kMaxCastBlock = 8;     // wider sweeps test every collider instead of the grid
// A sphere query whose box spans more cells than this tests every collider instead of looking up
// the cells.
constexpr long long kMaxOverlapCells = 4096;

} // namespace

// Lists that otherwise grow the first time a run gets busy get their room up front.
PhysicsWorld::PhysicsWorld() {
    m_contacts.reserve(kContactReserve);
    m_next.reserve(kContactReserve);
    m_events.reserve(kContactReserve);
    m_bodies.reserve(kBodyReserve);
    m_spareExitLists.resize(kMaxSpareExitLists);
    for (auto& list : m_spareExitLists) list.reserve(kContactReserve);
}

PhysicsWorld& PhysicsWorld::Get() {
    // Never destroyed: colliders of scenes torn down at exit still unregister.
    static PhysicsWorld* world = new PhysicsWorld;
    return *world;
}

// The collider stores its index into m_proxies, and -1 means unregistered, so a second Add does
// nothing.
void PhysicsWorld::Add(Collider* c) {
    if (c->m_proxy >= 0) return;
    c->m_proxy = static_cast<int>(m_proxies.size());
    m_proxies.emplace_back();
    Proxy& p = m_proxies.back();
    if (!m_spareChains.empty()) {
        p.ancestors.swap(m_spareChains.back());
        m_spareChains.pop_back();
    }
    // Room for a deep hierarchy up front, so that a spare chain fits whichever collider takes it.
    if (p.ancestors.capacity() < kChainReserve) p.ancestors.reserve(kChainReserve);
    p.collider = c;
    p.self = c->transform();
    p.id = c->GetInstanceID();
    p.body = c->GetComponentInParent<Rigidbody>();
    // Refresh fills the ancestor chain, shape and bounds, which the depth and Insert below rely
    // on.
    Refresh(p);
    // Counts the ancestors just as ChainMoved does (a root has 0), so the next sync does not take
    // the collider for reparented.
    p.depth = static_cast<std::uint32_t>(p.ancestors.size());
    Insert(c, p);
}

// Drops the collider's contacts, takes it out of the grid and closes the gap in m_proxies, and
// sends the exits last, when the world is consistent again. With sendExits false the contacts
// vanish silently.
void PhysicsWorld::Remove(Collider* c, bool sendExits) {
    if (c->m_proxy < 0) return;
    std::uint64_t id = c->GetInstanceID();
    // Exits are sent after the removal and may remove further colliders; each call takes its own
    // list from the spares and gives it back.
    std::vector<PendingEvent> exits;
    if (!m_spareExitLists.empty()) {
        exits.swap(m_spareExitLists.back());
        m_spareExitLists.pop_back();
    }
    for (auto it = m_contacts.begin(); it != m_contacts.end();) {
        if (it->ida == id || it->idb == id) {
            if (sendExits) exits.push_back({EventKind::exit, *it});
            // Erasing in place keeps m_contacts sorted, which the binary search in FindContact
            // needs.
            it = m_contacts.erase(it);
        } else {
            ++it;
        }
    }
    int index = c->m_proxy;
    // Unlink reads the cell range stored in the proxy, so it must run before the proxy is
    // overwritten.
    Unlink(c, m_proxies[static_cast<std::size_t>(index)]);
    // Colliders come and go as objects are switched on and off; their chains' storage stays.
    std::vector<ChainKey>& chain = m_proxies[static_cast<std::size_t>(index)].ancestors;
    if (m_spareChains.size() < kMaxSpareChains) {
        chain.clear();
        m_spareChains.push_back(std::move(chain));
    }
    if (static_cast<std::size_t>(index) != m_proxies.size() - 1) {
        // The last proxy fills the gap, and its collider must learn the new index. Proxy order
        // therefore changes, and references into m_proxies do not survive a removal.
        m_proxies[static_cast<std::size_t>(index)] = std::move(m_proxies.back());
        m_proxies[static_cast<std::size_t>(index)].collider->m_proxy = index;
    }
    m_proxies.pop_back();
    // Cleared before the exits go out, so that a handler removing this collider again returns at
    // once.
    c->m_proxy = -1;
    for (const PendingEvent& e : exits) Dispatch(e);
    if (exits.capacity() > 0 && m_spareExitLists.size() < kMaxSpareExitLists) {
        exits.clear();
        m_spareExitLists.push_back(std::move(exits));
    }
}

// Adding a body twice is harmless. Which colliders belong to it is worked out by the next Sync,
// because of the dirty flag.
void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (std::find(m_bodies.begin(), m_bodies.end(), rb) == m_bodies.end()) m_bodies.push_back(rb);
    m_attachDirty = true;
}

// Clears the body from its colliders at once; the next Sync looks up whether another body applies
// to them.
void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    std::erase(m_bodies, rb);
    m_attachDirty = true;
    // No stale body pointer may outlive the body.
    for (Proxy& p : m_proxies)
        if (p.body == rb) p.body = nullptr;
}

// Recomputes shape and bounds when the transform moved or the collider's own parameters changed,
// which shows as a difference in the eight-float key. True tells the caller that the collider
// needs Insert again.
bool PhysicsWorld::RefreshShape(Proxy& p, bool moved) {
    float key[8];
    p.collider->ShapeKey(key);
    if (std::memcmp(key, p.shapeKey, sizeof key) != 0) {
        std::memcpy(p.shapeKey, key, sizeof key);
        moved = true;
    }
    if (moved) {
        p.shape = p.collider->ComputeWorldShape();
        p.bounds = p.shape.bounds();
    }
    return moved;
}

// Compares the collider's own transform and every ancestor with the copies in the proxy. Add uses
// it to fill a new proxy; Sync uses RefreshInSync, which shares the comparison between colliders.
bool PhysicsWorld::Refresh(Proxy& p) {
    auto same = [](const ChainKey& k, const Transform* t) {
        return k.t == t && SameKey(k.p, t->localPosition) && k.r == t->localRotation && SameKey(k.s, t->localScale);
    };
    bool changed = false;
    const Transform* self = p.self;
    if (!same(p.selfKey, self)) {
        p.selfKey = {self, self->localPosition, self->localRotation, self->localScale};
        changed = true;
    }
    const Transform* parent = self->parent();
    if (parent != p.parentKey) {
        p.parentKey = parent;
        changed = true;
    }
    std::size_t i = 0;
    for (const Transform* t = parent; t; t = t->parent(), ++i) {
        if (i < p.ancestors.size()) {
            if (same(p.ancestors[i], t)) continue;
            p.ancestors[i] = {t, t->localPosition, t->localRotation, t->localScale};
        } else {
            p.ancestors.push_back({t, t->localPosition, t->localRotation, t->localScale});
        }
        changed = true;
    }
    // The chain became shorter, so leftover entries of former ancestors go.
    if (i != p.ancestors.size()) {
        p.ancestors.resize(i);
        changed = true;
    }
    return RefreshShape(p, changed);
}

// Tells whether this transform or one above it changed since the last sync, and stores its depth.
// The answer is kept in the transform's memo, so siblings under one parent walk the upper
// hierarchy once per sync.
bool PhysicsWorld::ChainMoved(const Transform* t) {
    Transform::SyncSeen& m = t->m_syncSeen;
    if (m.sync == m_sync) return m.chainMoved;
    const Transform* parent = t->parent();
    // The memo counts only if it dates from the sync just before and the parent is the same: at
    // sync 42 it must say 41. Otherwise the transform is taken as moved, which costs a recompute
    // but misses nothing.
    const bool seen = m.sync + 1 == m_sync && m.parent == parent;
    // Most transforms hold still: the same bytes are the same values, with nothing to store.
    const bool bytesSame = seen && std::memcmp(&m.p, &t->localPosition, sizeof(Vector3)) == 0 &&
                           std::memcmp(&m.r, &t->localRotation, sizeof(Quaternion)) == 0 &&
                           std::memcmp(&m.s, &t->localScale, sizeof(Vector3)) == 0;
    bool moved = false;
    if (!bytesSame) {
        // Bytes may differ while values are equal, as with 0 and -0 in a position. The memo is
        // then rewritten, but that alone does not count as a move.
        const bool same = seen && SameKey(m.p, t->localPosition) && m.r == t->localRotation && SameKey(m.s, t->localScale);
        m.p = t->localPosition;
        m.r = t->localRotation;
        m.s = t->localScale;
        m.parent = parent;
        moved = !same;
    }
    m.sync = m_sync;
    std::uint32_t depth = 0;
    if (parent) {
        // The parent is always looked at, so that its memo holds this sync's values too.
        if (ChainMoved(parent)) moved = true;
        // The call above has just brought the parent's memo up to date, so its depth is current.
        depth = parent->m_syncSeen.depth + 1;
    }
    m.chainMoved = moved;
    m.depth = depth;
    return moved;
}

// Each transform is compared once per sync, however many colliders hang under it; what a
// collider's chain learned is kept in the transforms' memos, a level up at a time.
bool PhysicsWorld::RefreshInSync(Proxy& p) {
    // The fresh flag forces one recompute even when no transform moved, and is then cleared.
    bool changed = p.fresh;
    p.fresh = false;
    const Transform* self = p.self;
    if (ChainMoved(self)) changed = true;
    const Transform* parent = self->parent();
    if (parent != p.parentKey) {
        p.parentKey = parent;
        changed = true;
    }
    // Valid because ChainMoved ran for this transform above. A changed depth shows a reparenting
    // further up: when a root two levels above gets a parent, the depth goes from 2 to 3.
    const std::uint32_t depth = self->m_syncSeen.depth;
    if (depth != p.depth) {
        p.depth = depth;
        changed = true;
    }
    return RefreshShape(p, changed);
}

// Gives the inclusive cell range of a box. With cells of 4 units, an extent from -1 to 5 covers
// cells -1 to 1, since floor rounds towards minus infinity. The clamp keeps the cast to int in
// range, and non-finite values become cell 0, so callers must check for those themselves.
void PhysicsWorld::CellRange(const Bounds& b, int mn[3], int mx[3]) const {
    Vector3 lo = b.min(), hi = b.max();
    for (int i = 0; i < 3; ++i) {
        float l = i == 0 ? lo.x : (i == 1 ? lo.y : lo.z);
        float h = i == 0 ? hi.x : (i == 1 ? hi.y : hi.z);
        float fl = std::floor(l / m_cellSize), fh = std::floor(h / m_cellSize);
        mn[i] = std::isfinite(fl) ? static_cast<int>(std::clamp(fl, -1e6f, 1e6f)) : 0;
        mx[i] = std::isfinite(fh) ? static_cast<int>(std::clamp(fh, -1e6f, 1e6f)) : 0;
    }
}

// Null for a cell without colliders, as empty cells are taken out of the map.
std::vector<Collider*>* PhysicsWorld::Cell(int x, int y, int z) {
    auto it = m_cells.find(PackCell(x, y, z));
    return it == m_cells.end() ? nullptr : &it->second;
}

std::vector<Collider*>& PhysicsWorld::CellToFill(std::uint64_t key) {
    auto it = m_cells.find(key);
    if (it != m_cells.end()) return it->second;
    if (m_spareCells.empty()) {
        // A tile row puts a dozen colliders in a cell; room for them now spares growing it later.
        std::vector<Collider*>& fresh = m_cells[key];
        fresh.reserve(kCellReserve);
        return fresh;
    }
    // The spare node brings its map entry and the vector's storage along; only the key is
    // replaced. Its vector is empty, since Unlink puts nodes aside once their last collider has
    // left.
    auto node = std::move(m_spareCells.back());
    m_spareCells.pop_back();
    node.key() = key;
    return m_cells.insert(std::move(node)).position->second;
}

// Files the collider under the cells its bounds cover. Called whenever shape or pose changed, but
// the grid is touched only if the cell range or the choice between grid and side list changed.
void PhysicsWorld::Insert(Collider* c, Proxy& p) {
    // The extent only bounds where casts walk the grid, so growing it is enough.
    if (!Finite(p.bounds)) {
    } else if (m_hasExtent) {
        m_extent.Encapsulate(p.bounds);
    } else {
        m_extent = p.bounds;
        m_hasExtent = true;
    }
    int mn[3], mx[3];
    CellRange(p.bounds, mn, mx);
    long long count = 1;
    // At most 2000001 cells per axis give about 8.0e18 in all, which still fits a long long.
    for (int i = 0; i < 3; ++i) count *= static_cast<long long>(mx[i] - mn[i] + 1);
    if (!Finite(p.bounds)) count = kLargeCellCount + 1; // a broken pose must not index the grid
    if (p.inserted && !p.large && count <= kLargeCellCount && std::equal(mn, mn + 3, p.cmin) &&
        std::equal(mx, mx + 3, p.cmax))
        return; // same cells: nothing to move
    // A collider in the side list has no cells to update while it stays large.
    if (p.inserted && p.large && count > kLargeCellCount) return;
    // Must come before cmin and cmax are overwritten, because Unlink finds the old cells through
    // them.
    Unlink(c, p);
    // Counts real re-filings; the early returns above leave it alone.
    ++m_lastReinserts;
    p.inserted = true;
    if (count > kLargeCellCount) {
        p.large = true;
        m_large.push_back(c);
        return;
    }
    p.large = false;
    std::copy(mn, mn + 3, p.cmin);
    std::copy(mx, mx + 3, p.cmax);
    for (int x = mn[0]; x <= mx[0]; ++x)
        for (int y = mn[1]; y <= mx[1]; ++y)
            for (int z = mn[2]; z <= mx[2]; ++z) CellToFill(PackCell(x, y, z)).push_back(c);
}

// Takes the collider out of the cells recorded at insertion, not those of its present bounds.
// Order inside a cell does not matter, so the last entry fills the gap.
void PhysicsWorld::Unlink(Collider* c, Proxy& p) {
    if (!p.inserted) return;
    if (p.large) {
        std::erase(m_large, c);
    } else {
        for (int x = p.cmin[0]; x <= p.cmax[0]; ++x)
            for (int y = p.cmin[1]; y <= p.cmax[1]; ++y)
                for (int z = p.cmin[2]; z <= p.cmax[2]; ++z) {
                    auto it = m_cells.find(PackCell(x, y, z));
                    if (it == m_cells.end()) continue;
                    auto& v = it->second;
                    auto f = std::find(v.begin(), v.end(), c);
                    if (f != v.end()) {
                        *f = v.back();
                        v.pop_back();
                    }
                    if (!v.empty()) continue;
                    // Moving colliders empty and fill cells all the time; the emptied cell's
                    // node and storage wait for the next new cell instead of going back to the heap.
                    if (m_spareCells.size() < kMaxSpareCells) m_spareCells.push_back(m_cells.extract(it));
                    else m_cells.erase(it);
                }
    }
    p.inserted = false;
    p.large = false;
}

// Brings all proxies up to date with the current transforms, calling Insert for those that
// changed.
void PhysicsWorld::Sync() {
    m_lastReinserts = 0;
    // A new number makes the memos of all transforms stale, so ChainMoved compares each one
    // afresh.
    ++m_sync;
    bool attach = m_attachDirty;
    m_attachDirty = false;
    // The extent only grows as colliders move; it starts over once none are left.
    if (m_proxies.empty()) m_hasExtent = false;
    const std::size_t n = m_proxies.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Transforms and colliders lie scattered on the heap; fetching ahead hides the misses.
        if (i + 8 < n) {
            __builtin_prefetch(&m_proxies[i + 8].self->localPosition);
            __builtin_prefetch(&m_proxies[i + 8].collider->center);
        }
        Proxy& p = m_proxies[i];
        // Kept from before the refresh, to see afterwards whether the collider's place in the
        // hierarchy changed.
        const Transform* parent0 = p.parentKey;
        const std::uint32_t depth = p.depth;
        if (RefreshInSync(p)) Insert(p.collider, p);
        bool reparented = p.parentKey != parent0 || p.depth != depth;
        // The search up the parents runs only after bodies came or went, or when the direct parent
        // or the depth changed.
        if (attach || reparented) p.body = p.collider->GetComponentInParent<Rigidbody>();
    }
}

// Binary search by the id pair, smaller id first, as Step stores it. The pointer holds until
// m_contacts changes.
PhysicsWorld::Contact* PhysicsWorld::FindContact(std::uint64_t ida, std::uint64_t idb) {
    Contact key;
    key.ida = ida;
    key.idb = idb;
    auto it = std::lower_bound(m_contacts.begin(), m_contacts.end(), key);
    return it != m_contacts.end() && it->ida == ida && it->idb == idb ? &*it : nullptr;
}

void PhysicsWorld::Step(float dt) {
    // A handler that calls Simulate during the event dispatch gets no nested step.
    if (m_stepping) return;
    m_stepping = true;
    for (std::size_t i = 0; i < m_bodies.size(); ++i) {
        Rigidbody* rb = m_bodies[i];
        if (rb->isKinematic) continue;
        // Velocity changes before the position: from rest with gravity -9.81 and dt 0.02 it
        // becomes -0.1962, and the body drops 0.003924 in this same step.
        if (rb->useGravity) rb->velocity += Physics::gravity * dt;
        // A resting body's transform is not written to.
        if (rb->velocity != Vector3::zero()) rb->transform()->SetPosition(rb->transform()->position() + rb->velocity * dt);
    }
    // Runs whatever autoSyncTransforms says, since the overlap tests below need the poses after
    // the move.
    Sync();

    m_next.clear();
    for (std::size_t i = 0; i < m_proxies.size(); ++i) {
        Proxy& p = m_proxies[i];
        // Pairs are searched from colliders with a body, so two colliders without one never form a
        // contact.
        if (!p.body) continue;
        // A new stamp per collider marks whom it has already met. It stamps itself too, and so is
        // not paired with itself.
        ++m_stamp;
        p.stamp = m_stamp;
        auto consider = [&](Collider* oc) {
            Proxy& q = m_proxies[static_cast<std::size_t>(oc->m_proxy)];
            if (q.stamp == m_stamp) return;
            q.stamp = m_stamp;
            // At least one of the two must be a trigger.
            if (!p.collider->isTrigger && !q.collider->isTrigger) return;
            // Colliders of the same body do not trigger each other.
            if (q.body == p.body) return;
            if (q.body && q.id < p.id) return; // the pair is found from q's side
            if (!p.bounds.Intersects(q.bounds) || !Finite(q.bounds) || !Finite(p.bounds) ||
                !geom::Overlap(p.shape, q.shape))
                return;
            Contact k;
            // The smaller id goes first, so a pair has the same key in every step, whichever side
            // found it.
            bool pFirst = p.id < q.id;
            k.a = pFirst ? p.collider : q.collider;
            k.b = pFirst ? q.collider : p.collider;
            k.ida = pFirst ? p.id : q.id;
            k.idb = pFirst ? q.id : p.id;
            k.bodyA = pFirst ? p.body : q.body;
            k.bodyB = pFirst ? q.body : p.body;
            m_next.push_back(std::move(k));
        };
        if (!p.inserted) continue;
        if (p.large) {
            // A large collider has no recorded cells, so it is tested against all others.
            for (std::size_t j = 0; j < m_proxies.size(); ++j) consider(m_proxies[j].collider);
        } else {
            for (int x = p.cmin[0]; x <= p.cmax[0]; ++x)
                for (int y = p.cmin[1]; y <= p.cmax[1]; ++y)
                    for (int z = p.cmin[2]; z <= p.cmax[2]; ++z)
                        if (auto* cell = Cell(x, y, z))
                            for (Collider* oc : *cell) consider(oc);
            // Large colliders are in no cell and would be missed by the walk above.
            for (Collider* oc : m_large) consider(oc);
        }
    }
    // Both the merge below and FindContact depend on this order.
    std::sort(m_next.begin(), m_next.end());

    m_events.clear();
    std::size_t i = 0, j = 0;
    // Walks old and new contacts in step. Old (1,2), (3,4) and new (3,4), (5,6) give exit for
    // (1,2), stay for (3,4) and enter for (5,6).
    while (i < m_contacts.size() || j < m_next.size()) {
        if (j == m_next.size() || (i < m_contacts.size() && m_contacts[i] < m_next[j])) {
            m_events.push_back({EventKind::exit, m_contacts[i++]});
        } else if (i == m_contacts.size() || m_next[j] < m_contacts[i]) {
            m_events.push_back({EventKind::enter, m_next[j++]});
        } else {
            // The flags for who has been told carry over to the new contact, so that a later exit
            // still reaches the sides that had an enter or stay.
            m_next[j].toldA = m_contacts[i].toldA;
            m_next[j].toldB = m_contacts[i].toldB;
            m_events.push_back({EventKind::stay, m_next[j]});
            ++i;
            ++j;
        }
    }
    // Done before dispatch, because Dispatch looks up enter and stay events in the new contacts.
    m_contacts.swap(m_next);
    // Handlers may enable, disable or destroy colliders; each event is checked against the
    // contacts as they stand when it is sent. The list is moved out so nested removals cannot
    // disturb it.
    std::vector<PendingEvent> events;
    events.swap(m_events);
    for (const PendingEvent& e : events) Dispatch(e);
    events.clear();
    // Hands the larger storage back for the next step.
    if (m_events.capacity() < events.capacity()) m_events.swap(events);
    m_stepping = false;
}

// Goes by index and reads the size each round, as a handler may add components. Whether a
// component is active is checked right before its call, since an earlier handler may have switched
// it off.
void PhysicsWorld::Send(GameObject* go, Collider* other, EventKind kind) {
    const auto& comps = go->components();
    for (std::size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (c->IsDestroyRequested() || !c->isActiveAndEnabled()) continue;
        switch (kind) {
        case EventKind::enter: c->OnTriggerEnter(other); break;
        case EventKind::stay: c->OnTriggerStay(other); break;
        case EventKind::exit: c->OnTriggerExit(other); break;
        }
    }
}

// Tells both colliders' objects about the event, one side after the other, with the state checked
// again for each.
void PhysicsWorld::Dispatch(const PendingEvent& e) {
    auto side = [&](const Ref<Collider>& self, Rigidbody* body, const Ref<Collider>& other, bool first) {
        Collider* s = self.get();
        Collider* o = other.get();
        if (!s || !o) return;
        if (e.kind == EventKind::exit) {
            // An exit goes only to a side that was told of the contact. The flag comes from the
            // event's copy, because the contact has already left the list.
            if (!(first ? e.contact.toldA : e.contact.toldB)) return;
        } else {
            // The contact may have ended inside an earlier handler.
            Contact* live = FindContact(e.contact.ida, e.contact.idb);
            if (!live) return;
            (first ? live->toldA : live->toldB) = true;
            // For enter and stay the body comes from the live contact, not from the event's copy.
            body = (first ? live->bodyA : live->bodyB).get();
        }
        GameObject* go = s->gameObject();
        Send(go, o, e.kind);
        // The object's own handlers have just run, so body and other collider are checked again. A
        // body on the same object is skipped, or its components would hear the event twice.
        if (body && body->gameObject() != go && !body->IsDestroyRequested() && other.get())
            Send(body->gameObject(), o, e.kind);
    };
    side(e.contact.a, e.contact.bodyA.get(), e.contact.b, true);
    side(e.contact.b, e.contact.bodyB.get(), e.contact.a, false);
}

// Filter shared by the queries: trigger setting, finite bounds, then the layer bit. The layer's
// range is checked before the shift, so an object on a layer outside 0 to 31 is not found.
bool PhysicsWorld::Accepts(const Proxy& p, int layerMask, bool hitTriggers) const {
    if (p.collider->isTrigger && !hitTriggers) return false;
    if (!Finite(p.bounds)) return false;
    int layer = p.collider->gameObject()->layer;
    return layer >= 0 && layer < 32 && (layerMask & (1 << layer)) != 0;
}

namespace {

// Equal distances are ordered by instance id, so that the result does not depend on the order in
// which cells are visited.
bool HitLess(const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->GetInstanceID() < b.collider->GetInstanceID();
}

// Keeps the buffer sorted and at most `capacity` long.
void InsertHit(RaycastHit* buf, int& count, int capacity, const RaycastHit& h) {
    if (count == capacity && !HitLess(h, buf[capacity - 1])) return;
    // While there is room the count grows; after that the farthest hit is overwritten. With
    // capacity 3 and distances 1, 4, 9, a hit at 2 leaves 1, 2, 4.
    int i = count < capacity ? count++ : capacity - 1;
    while (i > 0 && HitLess(h, buf[i - 1])) {
        buf[i] = buf[i - 1];
        --i;
    }
    buf[i] = h;
}

// Narrows t0 to t1 to the stretch of the ray inside the box, one axis after the other, and gives
// false when nothing is left. For a slab from 2 to 5, origin 0 and direction 1, that stretch is 2
// to 5.
bool ClipToBounds(const Bounds& b, const Vector3& o, const Vector3& d, float& t0, float& t1) {
    Vector3 mn = b.min(), mx = b.max();
    for (int i = 0; i < 3; ++i) {
        float oi = o[i], di = d[i], lo = mn[i], hi = mx[i];
        // Parallel to this pair of faces: dividing would be useless, so the origin must already
        // lie between them.
        if (std::fabs(di) < 1e-12f) {
            if (oi < lo || oi > hi) return false;
            continue;
        }
        float a = (lo - oi) / di, c = (hi - oi) / di;
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1) return false;
    }
    return true;
}

} // namespace

// Tests the large colliders, then walks the grid cell by cell along the ray, keeping the nearest
// hits sorted in the buffer. Returns how many were written.
int PhysicsWorld::Cast(const Vector3& origin, const Vector3& direction, float maxDistance, float radius,
                       int layerMask, QueryTriggerInteraction qti, bool reportInitial, RaycastHit* buffer,
                       int capacity) {
    // Written as negated comparisons so that NaN is turned away too; an infinite maxDistance is
    // allowed.
    if (!buffer || capacity <= 0 || !(maxDistance >= 0) || !(radius >= 0)) return 0;
    if (!Finite(origin) || !Finite(direction)) return 0;
    Vector3 d = direction.normalized();
    if (d == Vector3::zero()) return 0;
    if (Physics::autoSyncTransforms) Sync(); // also inside trigger handlers, which may move things
    // Checked after the sync, which clears m_hasExtent when no colliders are left.
    if (!m_hasExtent || m_proxies.empty()) return 0;
    bool hitTriggers = qti == QueryTriggerInteraction::Collide ||
                       (qti == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);

    int count = 0;
    ++m_stamp;
    auto test = [&](Collider* c) {
        Proxy& p = m_proxies[static_cast<std::size_t>(c->m_proxy)];
        if (p.stamp == m_stamp) return;
        p.stamp = m_stamp;
        if (!Accepts(p, layerMask, hitTriggers)) return;
        RaycastHit h;
        h.collider = c;
        if (reportInitial && radius > 0 && geom::Distance(p.shape, origin) < radius) {
            h.distance = 0;
            h.point = Vector3::zero();
            h.normal = -d;
            InsertHit(buffer, count, capacity, h);
            return;
        }
        // Cheap rejection against the box around the shape before the exact sweep.
        Bounds grown = p.bounds;
        grown.Expand(2 * radius);
        float c0 = 0, c1 = maxDistance;
        if (!ClipToBounds(grown, origin, d, c0, c1)) return;
        if (geom::Cast(p.shape, origin, d, maxDistance, radius, h.distance, h.point, h.normal))
            InsertHit(buffer, count, capacity, h);
    };
    // Tested separately, because the grid walk cannot come across them.
    for (Collider* c : m_large) test(c);

    Bounds region = m_extent;
    region.Expand(2 * radius + 2 * m_cellSize);
    float t0 = 0, t1 = maxDistance;
    // The walk is cut to the stretch near known colliders, so a far origin or infinite distance
    // does not mean crossing empty cells.
    if (!ClipToBounds(region, origin, d, t0, t1)) return count;

    // How many cells the radius reaches to each side: radius 3 with cells of 2 units gives 2.
    int k = radius > 0 ? static_cast<int>(std::min(std::ceil(radius / m_cellSize), 1e6f)) : 0;
    if (k > kMaxCastBlock) {
        for (Proxy& p : m_proxies) test(p.collider);
        return count;
    }
    Vector3 start = origin + d * t0;
    int cell[3], step[3];
    float tMax[3], tDelta[3];
    // tMax is the distance along the ray to the next cell border on an axis, tDelta the distance
    // between borders. With cells of 4, t0 = 0, start 5 and direction 0.5, the cell is 1, the
    // border at 8 is 6 away, and further ones follow every 8.
    for (int i = 0; i < 3; ++i) {
        float s = start[i] / m_cellSize;
        cell[i] = static_cast<int>(std::floor(s));
        float di = d[i];
        if (di > 0) {
            step[i] = 1;
            tMax[i] = t0 + ((cell[i] + 1) * m_cellSize - start[i]) / di;
            tDelta[i] = m_cellSize / di;
        } else if (di < 0) {
            step[i] = -1;
            tMax[i] = t0 + (cell[i] * m_cellSize - start[i]) / di;
            tDelta[i] = -m_cellSize / di;
        } else {
            // An infinite tMax keeps the walk from ever stepping along an axis the ray does not
            // move on.
            step[i] = 0;
            tMax[i] = Physics::Infinity;
            tDelta[i] = Physics::Infinity;
        }
    }
    float tEntry = t0;
    // A sphere sweeps only the cells within its radius of the stretch of ray inside this cell,
    // a little more for rounding; most of the block around the cell is out of its reach.
    const float reach = radius + 1e-4f * m_cellSize;
    // The limit ends the walk even if rounding keeps the distances from advancing.
    for (int guard = 0; guard < (1 << 22); ++guard) {
        // Nothing undiscovered can be nearer than where the sweep now enters.
        if (count == capacity && tEntry > buffer[capacity - 1].distance) break;
        // The axis whose border comes first decides which cell is next.
        int axis = tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
        if (k == 0) {
            if (auto* v = Cell(cell[0], cell[1], cell[2]))
                for (Collider* c : *v) test(c);
        } else {
            // The stretch of ray between entering and leaving this cell, cut off at t1.
            const Vector3 a = origin + d * tEntry, b = origin + d * std::min(tMax[axis], t1);
            int lo[3], hi[3];
            for (int i = 0; i < 3; ++i) {
                // With cells of 4, radius 1 and a stretch from 5.5 to 6.5 on this axis, only cell
                // 1 is visited, not the three cells the block spans. Neighbouring blocks overlap,
                // and the stamp skips colliders already tested.
                lo[i] = std::max(cell[i] - k, static_cast<int>(std::floor((std::min(a[i], b[i]) - reach) / m_cellSize)));
                hi[i] = std::min(cell[i] + k, static_cast<int>(std::floor((std::max(a[i], b[i]) + reach) / m_cellSize)));
            }
            for (int x = lo[0]; x <= hi[0]; ++x)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int z = lo[2]; z <= hi[2]; ++z)
                        if (auto* v = Cell(x, y, z))
                            for (Collider* c : *v) test(c);
        }
        // The next border lies beyond the end of the sweep, so this was the last cell.
        if (tMax[axis] > t1) break;
        tEntry = tMax[axis];
        cell[axis] += step[axis];
        tMax[axis] += tDelta[axis];
    }
    return count;
}

// Writes colliders in the order they are found, and ignores further ones once the buffer is full.
int PhysicsWorld::OverlapSphere(const Vector3& pos, float r, int layerMask, QueryTriggerInteraction qti,
                                Collider** buffer, int capacity) {
    if (!buffer || capacity <= 0 || !(r >= 0) || !Finite(pos)) return 0;
    if (Physics::autoSyncTransforms) Sync(); // also inside trigger handlers, which may move things
    bool hitTriggers = qti == QueryTriggerInteraction::Collide ||
                       (qti == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
    geom::WorldShape s;
    s.kind = geom::WorldShape::Kind::sphere;
    s.center = pos;
    s.radius = r;
    Bounds b = s.bounds();
    int count = 0;
    ++m_stamp;
    auto test = [&](Collider* c) {
        Proxy& p = m_proxies[static_cast<std::size_t>(c->m_proxy)];
        if (p.stamp == m_stamp || count >= capacity) return;
        p.stamp = m_stamp;
        if (!Accepts(p, layerMask, hitTriggers)) return;
        // A collider that just touches the sphere counts, unlike the strict comparison for the
        // initial overlap in Cast.
        if (geom::Distance(p.shape, pos) <= r) buffer[count++] = c;
    };
    for (Collider* c : m_large) test(c);
    int mn[3], mx[3];
    CellRange(b, mn, mx);
    long long cells = 1;
    for (int i = 0; i < 3; ++i) cells *= static_cast<long long>(mx[i] - mn[i] + 1);
    // The finite check matters for an infinite radius: CellRange turns its limits into cell 0, and
    // the search would look at a single cell.
    if (cells > kMaxOverlapCells || !Finite(b)) {
        for (Proxy& p : m_proxies) test(p.collider);
        return count;
    }
    for (int x = mn[0]; x <= mx[0]; ++x)
        for (int y = mn[1]; y <= mx[1]; ++y)
            for (int z = mn[2]; z <= mx[2]; ++z)
                if (auto* v = Cell(x, y, z))
                    for (Collider* c : *v) test(c);
    return count;
}

void PhysicsWorld::SetCellSize(float size) {
    // Turns away zero, negative and NaN sizes, since cell coordinates come from dividing by it.
    if (!(size > 0)) return;
    m_cellSize = size;
    // Unlink works from the stored cell ranges, so it still finds the old cells after the size
    // changed. All colliders leave before the first returns, so no cell mixes entries of two
    // sizes.
    for (Proxy& p : m_proxies) Unlink(p.collider, p);
    for (Proxy& p : m_proxies) Insert(p.collider, p);
}

} // namespace engine
