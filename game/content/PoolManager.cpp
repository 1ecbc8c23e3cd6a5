/*
 * Keeps ready-made copies of prefabs and lends them out by type and name. Initialize builds the
 * copies, Startup switches them off, and from then on a copy's own active flag is the only record
 * of its use: inactive means idle. ActivateFromPool takes an idle copy or makes another, and the
 * deactivate and reset calls bring copies back through PoolObject::Restart. Copies stay in their
 * entry's list while lent out, which is how the resets can find them.
 */
#include "game/content/PoolManager.h"

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Prefab.h"
#include "engine/scene/Transform.h"

namespace {

// A reference can still be set while its object is already due for destruction, and such a copy
// must not be lent out.
bool Alive(const engine::Ref<PoolObject>& r) { return r && !r->IsDestroyRequested(); }

} // namespace

void PoolManager::Initialize() {
    Instance = this;
    SetupPools();
}

// MakeCopy does not switch copies off itself; this pass does it for the preloaded ones, which
// would otherwise count as in use.
void PoolManager::Startup() {
    Manager::Startup();
    for (pool& p : pools)
        for (pool::objects& e : p.prefabs)
            for (auto& copy : e.inPool)
                if (Alive(copy)) copy->gameObject()->SetActive(false);
}

// Builds one copy under the pool's root and registers it with its entry. On failure it returns
// null and the entry's list is unchanged. The active state is left to the caller.
PoolObject* PoolManager::MakeCopy(pool& p, pool::objects& entry) {
    if (!entry.prefab) {
        engine::Log::Error("PoolManager: entry " + entry.name + " of pool " + p.poolName + " has no template");
        return nullptr;
    }
    engine::GameObject* go = engine::Object::Instantiate(entry.prefab, p.root.get());
    if (!go) return nullptr;
    PoolObject* po = go->GetComponent<PoolObject>();
    if (!po) {
        engine::Log::Error("PoolManager: template of entry " + entry.name + " in pool " + p.poolName +
                           " has no PoolObject on its root");
        // The rejected instance is not in any list, so nothing else would ever remove it.
        engine::Object::Destroy(go);
        return nullptr;
    }
    // Setup runs while the copy still sits under its pool root, before any borrower can move it to
    // another parent.
    po->Setup();
    // Copies are handed out during a run; their animators get their storage now.
    engine::Animator::PrepareAll(go);
    entry.inPool.emplace_back(po);
    return po;
}

void PoolManager::SetupPools() {
    for (pool& p : pools) {
        // Each pool gets its root before its copies, because MakeCopy parents them to it.
        engine::GameObject* rootObject = engine::GameObject::Create(p.poolName, gameObject()->scene());
        rootObject->transform()->SetParent(transform(), false);
        p.root = rootObject->transform();
        for (pool::objects& e : p.prefabs)
            for (int i = 0; i < e.preloadAmount; ++i)
                if (!MakeCopy(p, e)) break; // a broken template fails the same way every time
    }
}

// Looks through every pool of the type and every entry of that name before it makes a new copy.
// With two copies preloaded and both active, a third request adds a third copy, which stays in the
// pool for later requests. Null comes back only when no copy could be made.
PoolObject* PoolManager::ActivateFromPool(ItemType type, const std::string& prefabName, engine::Transform* parent,
                                          const engine::Vector3& position) {
    PoolObject* found = nullptr;
    for (pool& p : pools) {
        if (p.type != type) continue;
        for (pool::objects& e : p.prefabs) {
            if (e.name != prefabName) continue;
            // The test uses the copy's own flag, so one that is hidden merely by an inactive
            // parent still counts as lent.
            for (auto& copy : e.inPool)
                if (Alive(copy) && !copy->gameObject()->activeSelf()) {
                    found = copy.get();
                    break;
                }
            if (found) break;
        }
        if (found) break;
    }
    if (!found) {
        found = ExtendPool(type, prefabName);
        if (!found) {
            engine::Log::Error("ERROR: Extend Pool failed, wrong prefabName: " + prefabName);
            return nullptr;
        }
    }
    engine::Transform* t = found->transform();
    // Without a parent the copy stays where it hangs now. The position is set after the parent
    // change and before activation, so the copy is already in place when it becomes active.
    if (parent) t->SetParent(parent, true);
    t->SetPosition(position);
    found->gameObject()->SetActive(true);
    return found;
}

PoolObject* PoolManager::ExtendPool(ItemType type, const std::string& prefabName) {
    for (pool& p : pools) {
        if (p.type != type) continue;
        for (pool::objects& e : p.prefabs) {
            if (e.name != prefabName) continue;
            PoolObject* po = MakeCopy(p, e);
            // Handed back inactive like any idle copy, so that ActivateFromPool can place it
            // before switching it on.
            if (po) po->gameObject()->SetActive(false);
            // The first matching entry decides: if its template fails, no later entry is tried.
            return po;
        }
    }
    engine::Log::Error("PoolManager: ERROR: Extend Pool failed, wrong prefabName or type?: " + prefabName);
    return nullptr;
}

void PoolManager::DeactivateFromPool(PoolObject* item) {
    if (item) item->Restart();
}

void PoolManager::DeactivateFromPool(engine::GameObject* item, ItemType itemType, bool resetParent) {
    if (!item) return;
    // In this mode the item is only hidden and keeps its current parent; its type is not looked at
    // and it need not belong to a pool.
    if (!resetParent) {
        item->SetActive(false);
        return;
    }
    // Restart belongs to the PoolObject, so the object is matched to its registered copy first. An
    // item found in no pool of this type is left as it is.
    for (pool& p : pools) {
        if (p.type != itemType) continue;
        for (pool::objects& e : p.prefabs)
            for (auto& copy : e.inPool)
                if (Alive(copy) && copy->gameObject() == item) {
                    copy->Restart();
                    return;
                }
    }
}

void PoolManager::ResetPool(ItemType type) {
    for (pool& p : pools) {
        if (p.type != type) continue;
        // Lent and idle copies are restarted alike, so borrowers lose theirs.
        for (pool::objects& e : p.prefabs)
            for (auto& copy : e.inPool)
                if (Alive(copy)) copy->Restart();
        return;
    }
}

void PoolManager::ResetPool(ItemType type, const std::string& prefabName) {
    for (pool& p : pools) {
        if (p.type != type) continue;
        for (pool::objects& e : p.prefabs)
            if (e.name == prefabName)
                for (auto& copy : e.inPool)
                    if (Alive(copy)) copy->Restart();
        return;
    }
}

void PoolManager::ResetAll() {
    for (pool& p : pools)
        for (pool::objects& e : p.prefabs)
            for (std::size_t i = 0; i < e.inPool.size();) {
                // Erasing moves the next entry into this index, so the index advances only past
                // entries that are kept. In a list of A, null, B the null at 1 goes, B moves to 1
                // and is visited next.
                if (!e.inPool[i]) {
                    e.inPool.erase(e.inPool.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                // A copy about to go with its scene is still brought home and kept.
                e.inPool[i]->Restart();
                ++i;
            }
}

ENGINE_ENUM_NAMED(PoolManager::ItemType, "PoolManager.ItemType") {
    type.Value("Effect", PoolManager::ItemType::Effect)
        .Value("Coin", PoolManager::ItemType::Coin)
        .Value("Powerups", PoolManager::ItemType::Powerups)
        .Value("Obstacle", PoolManager::ItemType::Obstacle);
}
ENGINE_STRUCT_NAMED(PoolManager::pool::objects, "PoolManager.pool.objects") {
    using O = PoolManager::pool::objects;
    // The list of copies is not registered, since MakeCopy fills it at run time; the same goes for
    // the pool's root, which SetupPools creates.
    type.Field("name", &O::name).Field("prefab", &O::prefab).Field("preloadAmount", &O::preloadAmount);
}
ENGINE_STRUCT_NAMED(PoolManager::pool, "PoolManager.pool") {
    using P = PoolManager::pool;
    type.Field("poolName", &P::poolName).Field("type", &P::type).Field("prefabs", &P::prefabs);
}
ENGINE_COMPONENT(PoolManager) { type.Base<Manager>().Field("pools", &PoolManager::pools); }
