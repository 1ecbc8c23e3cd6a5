/*
 * Loads, unloads and looks up scenes in the shared World. A load creates a scene record, fills it
 * inside a batch from a registered builder or a JSON file, and marks it loaded only afterwards, so
 * lookups by name or index pass over a half-built scene. LoadScene does this within the call. The
 * async calls push an operation onto the World's ops list, which
 * SceneRuntime::ProcessPendingOperations later hands to the same LoadNow and UnloadNow.
 */
#include "engine/scene/SceneManager.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/detail/World.h"

namespace engine {

using detail::FindScene;
using detail::Internals;
using detail::SceneData;
using detail::W;

namespace {

// Names with a separator or ".." are refused before a path is built, so "a/b" gives an empty
// string. Callers take an empty result as "no such scene".
std::string SceneFile(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return {};
    return Resources::ResolveFile("scenes/" + name + ".json");
}

// Takes the first other scene that is loaded, not persistent and not unloading. With none left,
// active stays 0.
void PickActiveAfterUnload(std::uint32_t gone) {
    detail::World& w = W();
    if (w.active != gone) return;
    w.active = 0;
    for (auto& [h, s] : w.scenes)
        if (h != gone && s->loaded && !s->persistent && !s->unloading) {
            w.active = h;
            return;
        }
}

} // namespace

Scene Internals::LoadNow(const std::string& name, LoadSceneMode mode) {
    detail::World& w = W();
    auto builder = w.builders.find(name);
    std::string file;
    if (builder == w.builders.end()) {
        file = SceneFile(name);
        if (file.empty()) {
            Log::Error("SceneManager: no scene named \"" + name + "\" (no builder and no scenes/" + name + ".json)");
            return Scene();
        }
    }
    std::uint32_t h = detail::NewScene(name, false);
    // Objects made without an explicit scene while it builds belong to the new scene.
    std::uint32_t previousActive = w.active;
    w.active = h;
    // While the batch is open, added components are only queued; their Awake and OnEnable wait for
    // the outermost EndBatch.
    BeginBatch();
    bool ok = true;
    if (builder != w.builders.end()) {
        // Copied because the builder may itself register or remove a builder of this name while it
        // runs.
        auto fn = builder->second;
        try {
            fn(Scene(h));
        } catch (const std::exception& e) {
            Log::Error("SceneManager: building scene \"" + name + "\" failed: " + e.what());
            ok = false;
        }
    } else {
        ok = SceneLoader::LoadFile(file, Scene(h));
    }
    if (!ok) {
        // A copy, since DestroyNow removes each root from the scene's own list during AbortBatch's
        // loop.
        std::vector<GameObject*> roots = FindScene(h)->roots;
        // Must come before EndBatch, which would otherwise wake the objects of the failed scene.
        AbortBatch(roots);
        EndBatch();
        w.scenes.erase(h);
        w.active = FindScene(previousActive) ? previousActive : 0;
        return Scene();
    }
    if (mode == LoadSceneMode::Single) {
        // Handles are gathered first because UnloadNow erases from w.scenes, which must not happen
        // under a loop over that map.
        std::vector<std::uint32_t> others;
        for (auto& [oh, s] : w.scenes)
            if (oh != h && !s->persistent) others.push_back(oh);
        for (std::uint32_t oh : others) UnloadNow(oh);
    }
    SceneData* s = FindScene(h);
    // Set before EndBatch, so Awake and OnEnable of the new objects can already find their scene
    // by name.
    s->loaded = true;
    if (mode == LoadSceneMode::Additive && FindScene(previousActive)) w.active = previousActive;
    EndBatch();
    // Callbacks run by EndBatch may have unloaded the new scene, so its handle is looked up once
    // more.
    if (FindScene(h)) w.sceneLoaded.Invoke(Scene(h), mode);
    return Scene(h);
}

void Internals::UnloadNow(std::uint32_t handle) {
    detail::World& w = W();
    SceneData* s = FindScene(handle);
    if (!s || s->persistent) return;
    // Set before a new active scene is picked; ActiveOrDefault also passes over scenes with this
    // flag.
    s->unloading = true;
    PickActiveAfterUnload(handle);
    // OnDestroy may create objects in the scene being unloaded; those go as well.
    for (int round = 0; round < 8; ++round) {
        // Looked up again each round, as a callback may have unloaded this same scene and erased
        // its record.
        s = FindScene(handle);
        if (!s || s->roots.empty()) break;
        std::vector<GameObject*> roots = s->roots;
        for (GameObject* go : roots) DestroyNow(go, true);
    }
    s = FindScene(handle);
    if (!s) return;
    // Whatever is left after eight rounds is freed without callbacks, which ends a chain of
    // OnDestroy calls that keep creating objects.
    for (GameObject* go : std::vector<GameObject*>(s->roots)) DestroyNow(go, false);
    bool wasLoaded = s->loaded;
    s->loaded = false;
    // Handlers run while the record still exists, though GetSceneByName no longer returns it.
    if (wasLoaded) w.sceneUnloaded.Invoke(Scene(handle));
    w.scenes.erase(handle);
    // A callback may have made this scene active again through SetActiveScene, which does not test
    // the unloading flag.
    PickActiveAfterUnload(handle);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    if (!SceneExists(name)) {
        Log::Error("SceneManager: no scene named \"" + name + "\"");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    // The queue and the caller share the operation, so a caller may drop its pointer and the load
    // still runs.
    W().ops.push_back({true, name, mode, 0, op});
    return op;
}

Scene SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) { return Internals::LoadNow(name, mode); }

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene scene) {
    SceneData* s = FindScene(scene.handle());
    if (!s || !s->loaded || s->persistent) {
        Log::Warning("SceneManager: cannot unload a scene that is not loaded");
        return nullptr;
    }
    detail::World& w = W();
    if (s->unloading) {
        for (auto& p : w.ops)
            if (!p.load && p.handle == s->handle) return p.op;
        // The flag is also set while UnloadNow is running; the queue then has no entry to hand
        // back.
        return nullptr;
    }
    // Set at once, so a repeated request finds this operation instead of queueing a second one.
    s->unloading = true;
    auto op = std::make_shared<AsyncOperation>();
    w.ops.push_back({false, s->name, LoadSceneMode::Single, s->handle, op});
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
    Scene s = GetSceneByName(name);
    if (!s.IsValid()) {
        Log::Warning("SceneManager: cannot unload \"" + name + "\": no such scene is loaded");
        return nullptr;
    }
    return UnloadSceneAsync(s);
}

Scene SceneManager::GetActiveScene() {
    SceneData* s = FindScene(W().active);
    return s ? Scene(s->handle) : Scene();
}

bool SceneManager::SetActiveScene(Scene scene) {
    SceneData* s = FindScene(scene.handle());
    if (!s || !s->loaded || s->persistent) return false;
    W().active = s->handle;
    return true;
}

// With two loaded scenes of one name, the one that is not unloading wins; an unloading one is
// returned only when there is no other.
Scene SceneManager::GetSceneByName(const std::string& name) {
    SceneData* fallback = nullptr;
    for (auto& [h, s] : W().scenes) {
        if (!s->loaded || s->persistent || s->name != name) continue;
        if (!s->unloading) return Scene(h);
        if (!fallback) fallback = s.get();
    }
    return fallback ? Scene(fallback->handle) : Scene();
}

int SceneManager::sceneCount() {
    int n = 0;
    for (auto& [h, s] : W().scenes) n += (s->loaded && !s->persistent) ? 1 : 0;
    return n;
}

// Counts the same scenes as sceneCount, so indices from 0 to sceneCount() - 1 are valid until the
// set of scenes changes. Any other index gives an invalid Scene.
Scene SceneManager::GetSceneAt(int index) {
    int n = 0;
    for (auto& [h, s] : W().scenes) {
        if (!s->loaded || s->persistent) continue;
        if (n++ == index) return Scene(h);
    }
    return Scene();
}

Scene SceneManager::CreateScene(const std::string& name) {
    std::uint32_t h = detail::NewScene(name, true);
    // The new scene becomes active only if the current active handle names no scene.
    if (!FindScene(W().active)) W().active = h;
    return Scene(h);
}

bool SceneManager::SceneExists(const std::string& name) {
    if (W().builders.count(name)) return true;
    return !SceneFile(name).empty();
}

void SceneManager::RegisterSceneBuilder(const std::string& name, std::function<void(Scene)> builder) {
    if (builder) W().builders[name] = std::move(builder);
    else W().builders.erase(name);
}

Event<Scene, LoadSceneMode>& SceneManager::sceneLoaded() { return W().sceneLoaded; }
Event<Scene>& SceneManager::sceneUnloaded() { return W().sceneUnloaded; }

} // namespace engine
