#pragma once
// Internal state of the scene runtime, shared by the engine/scene sources only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/SceneManager.h"

namespace engine {
class Component;
class GameObject;
class Object;
struct ObjectControl;
} // namespace engine

namespace engine::detail {

struct SceneData {
    std::uint32_t handle = 0;
    std::string name;
    bool loaded = false;     // false while a load is still building it
    bool unloading = false;  // an unload is queued
    bool persistent = false; // the hidden scene of DontDestroyOnLoad
    std::vector<GameObject*> roots;
};

struct PendingOp {
    bool load = true;
    std::string name;
    LoadSceneMode mode = LoadSceneMode::Single;
    std::uint32_t handle = 0;
    std::shared_ptr<AsyncOperation> op;
};

struct Delayed {
    std::shared_ptr<ObjectControl> control;
    double due = 0;
};

enum Step { kFixed = 0, kUpdate = 1, kLate = 2 };

struct World {
    std::map<std::uint32_t, std::unique_ptr<SceneData>> scenes; // by handle, i.e. load order
    std::uint32_t nextHandle = 1;
    std::uint32_t active = 0;
    std::uint32_t persistent = 0;

    // Every live object, in no order; each knows its place, so leaving is a swap with the last.
    std::vector<GameObject*> objects;
    std::size_t liveComponents = 0;

    std::vector<Component*> steps[3];
    bool stepsHaveGaps = false;
    std::vector<Component*> joinLater; // added during a frame; join the steps at its end
    std::vector<Component*> startQueue;
    std::vector<std::shared_ptr<ObjectControl>> destroyQueue;
    std::vector<Delayed> delayed;
    bool inFrame = false;

    int batchDepth = 0;
    std::vector<Component*> batch; // awaiting Awake/OnEnable at the end of a load

    std::vector<PendingOp> ops;
    std::unordered_map<std::string, std::function<void(Scene)>> builders;
    Event<Scene, LoadSceneMode> sceneLoaded;
    Event<Scene> sceneUnloaded;
};

// Everything that reaches into the private state of objects goes through here.
World& W();
SceneData* FindScene(std::uint32_t handle);
// The active scene, creating an untitled one when no scene exists.
SceneData& ActiveOrDefault();
std::uint32_t NewScene(const std::string& name, bool loaded);

struct Internals {
    static void JoinSteps(Component* c);
    static void LeaveSteps(Component* c);
    static void CompactSteps();
    static void RunStarts();
    static void RunStep(int step);
    static void CollectSubtree(GameObject* go, std::vector<GameObject*>& out);

    // Object lifecycle.
    static void RequestDestroy(Object* obj);
    static void DestroyNow(Object* obj, bool callbacks);
    // Recomputes activeInHierarchy below `go` and runs OnEnable/OnDisable (and Awake) as needed.
    static void RefreshActive(GameObject* go);
    static void EnableComponent(Component* c);
    static void DisableComponent(Component* c);
    static void AddRoot(GameObject* go);
    static void RemoveRoot(GameObject* go);
    // Moves the subtree of go into another scene (roots are handled by the caller).
    static void SetSceneRecursive(GameObject* go, std::uint32_t handle);

    // Loads: components created inside a batch wait for its end before Awake/OnEnable.
    static void BeginBatch();
    static void EndBatch();
    // Destroys a batch's objects without callbacks (a failed load).
    static void AbortBatch(std::vector<GameObject*>& roots);

    static void Attach(GameObject* go, std::unique_ptr<Component> c);

    // Scene loading and unloading, done now.
    static Scene LoadNow(const std::string& name, LoadSceneMode mode);
    static void UnloadNow(std::uint32_t handle);
};

} // namespace engine::detail
