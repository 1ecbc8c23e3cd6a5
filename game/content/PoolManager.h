#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Vector3.h"
#include "engine/scene/Object.h"
#include "game/content/PoolObject.h"
#include "game/frame/Manager.h"

namespace engine {
class GameObject;
class Prefab;
class Transform;
} // namespace engine

// Copies of short-lived effects made ahead of time. A copy is idle exactly when its scene
// object is inactive; activation scans for the first idle copy, so nothing is created or
// destroyed during a run while enough copies are preloaded.
class PoolManager : public Manager {
public:
    static inline PoolManager* Instance = nullptr;
    // The slot empties with its manager, so nothing reaches a manager whose scene is gone.
    ~PoolManager() override { if (Instance == this) Instance = nullptr; }

    enum class ItemType { Effect = 0, Coin = 1, Powerups = 2, Obstacle = 3 };

    struct pool {
        struct objects {
            std::string name;                      // what callers ask for
            std::shared_ptr<engine::Prefab> prefab; // a template whose root has a PoolObject
            int preloadAmount = 0;
            std::vector<engine::Ref<PoolObject>> inPool; // every copy made, busy or idle
        };
        std::string poolName;
        ItemType type = ItemType::Effect;
        std::vector<objects> prefabs;
        engine::Ref<engine::Transform> root;
    };

    std::vector<pool> pools;

    void Initialize() override;
    void Startup() override;

    void SetupPools();
    // The first idle copy of the entry, moved under `parent` (when given, keeping its world
    // position), placed at `position` and activated; a new copy when all are busy; null (and
    // a log line) when no entry has that name.
    PoolObject* ActivateFromPool(ItemType type, const std::string& prefabName, engine::Transform* parent,
                                 const engine::Vector3& position);
    // One more idle copy of the first entry of that name in a pool of that type.
    PoolObject* ExtendPool(ItemType type, const std::string& prefabName);
    void DeactivateFromPool(PoolObject* item);
    void DeactivateFromPool(engine::GameObject* item, ItemType itemType, bool resetParent);
    // The first pool of the type only.
    void ResetPool(ItemType type);
    void ResetPool(ItemType type, const std::string& prefabName);
    // Every copy comes home; copies destroyed with their scene are forgotten.
    void ResetAll();


private:
    PoolObject* MakeCopy(pool& p, pool::objects& entry);
};
