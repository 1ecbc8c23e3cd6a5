#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/physics/Physics.h"
#include "engine/scene/Object.h"

namespace engine {

// The registered colliders, the broad-phase grid and the current trigger contacts.
// Engine-internal: game code goes through Physics.
class PhysicsWorld {
public:
    static PhysicsWorld& Get();

    void Add(Collider* c);
    // Drops the collider and its contacts; with sendExits the other parties (and this one's
    // object) get OnTriggerExit at once.
    void Remove(Collider* c, bool sendExits);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);

    void Sync();
    void Step(float dt);

    int Cast(const Vector3& origin, const Vector3& direction, float maxDistance, float radius, int layerMask,
             QueryTriggerInteraction qti, bool reportInitialOverlaps, RaycastHit* buffer, int capacity);
    int OverlapSphere(const Vector3& p, float r, int layerMask, QueryTriggerInteraction qti, Collider** buffer,
                      int capacity);

    void SetCellSize(float size);
    std::size_t colliderCount() const { return m_proxies.size(); }
    std::size_t lastReinsertCount() const { return m_lastReinserts; }

private:
    PhysicsWorld();

    struct ChainKey {
        const Transform* t;
        Vector3 p;
        Quaternion r;
        Vector3 s;
    };
    struct Proxy {
        Collider* collider = nullptr;
        const Transform* self = nullptr; // the collider's own transform, fixed for its life
        std::uint64_t id = 0;
        geom::WorldShape shape;
        Bounds bounds;
        int cmin[3] = {0, 0, 0}, cmax[3] = {-1, -1, -1};
        bool large = false;
        bool inserted = false;
        ChainKey selfKey{};                 // the collider's own transform
        const Transform* parentKey = nullptr;
        std::vector<ChainKey> ancestors;    // parent, grandparent, ... as Add saw them
        std::uint32_t depth = 0;            // ancestors at the last look
        float shapeKey[8] = {};
        Rigidbody* body = nullptr;
        std::uint32_t stamp = 0;
        bool fresh = true; // added since the last sync, which therefore did not see its transforms
    };
    struct Contact {
        Ref<Collider> a, b;
        std::uint64_t ida = 0, idb = 0;
        Ref<Rigidbody> bodyA, bodyB;
        // Whether each side has been told of the enter; an exit goes only to sides that were.
        bool toldA = false, toldB = false;
        bool operator<(const Contact& o) const { return ida != o.ida ? ida < o.ida : idb < o.idb; }
    };
    enum class EventKind { enter, stay, exit };
    struct PendingEvent {
        EventKind kind;
        Contact contact;
    };

    bool Refresh(Proxy& p); // true when the shape moved or changed
    bool RefreshInSync(Proxy& p); // the same inside Sync, through each transform's memo
    // The world shape again when the transforms moved (`moved`) or the collider's own shape changed.
    bool RefreshShape(Proxy& p, bool moved);
    // Whether t or an ancestor moved or changed parent since the last sync; true when that sync
    // did not look at it.
    bool ChainMoved(const Transform* t);
    void Insert(Collider* c, Proxy& p);
    void Unlink(Collider* c, Proxy& p);
    void CellRange(const Bounds& b, int mn[3], int mx[3]) const;
    std::vector<Collider*>* Cell(int x, int y, int z);
    std::vector<Collider*>& CellToFill(std::uint64_t key); // found or made, from a spare when there is one
    Contact* FindContact(std::uint64_t ida, std::uint64_t idb);
    void Dispatch(const PendingEvent& e);
    static void Send(GameObject* go, Collider* other, EventKind kind);
    bool Accepts(const Proxy& p, int layerMask, bool hitTriggers) const;

    std::vector<Proxy> m_proxies;
    static constexpr std::size_t kChainReserve = 16;
    static constexpr std::size_t kCellReserve = 32;
    static constexpr std::size_t kContactReserve = 64;
    static constexpr std::size_t kBodyReserve = 64;
    static constexpr std::size_t kMaxSpareExitLists = 4;
    static constexpr std::size_t kMaxSpareChains = 1024;
    std::vector<std::vector<ChainKey>> m_spareChains; // storage of removed proxies' chains
    using CellMap = std::unordered_map<std::uint64_t, std::vector<Collider*>>;
    CellMap m_cells;
    static constexpr std::size_t kMaxSpareCells = 4096;
    std::vector<CellMap::node_type> m_spareCells; // emptied cells, kept for reuse
    std::vector<Collider*> m_large;
    std::vector<Rigidbody*> m_bodies;
    float m_cellSize = 4.0f;
    Bounds m_extent;
    bool m_hasExtent = false;
    std::uint32_t m_stamp = 0;
    std::uint32_t m_sync = 1; // count of syncs, for the transforms' memos (0: never seen)
    bool m_attachDirty = true;
    bool m_stepping = false;
    std::size_t m_lastReinserts = 0;
    std::vector<Contact> m_contacts; // sorted
    std::vector<Contact> m_next;
    std::vector<PendingEvent> m_events;
    std::vector<std::vector<PendingEvent>> m_spareExitLists; // storage of Remove's exit lists
};

} // namespace engine
