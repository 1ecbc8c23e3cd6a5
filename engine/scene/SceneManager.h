#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/scene/Scene.h"

namespace engine {

enum class LoadSceneMode { Single = 0, Additive = 1 };

// A scene load or unload that finishes over frames.
class AsyncOperation {
public:
    bool isDone() const { return m_done; }
    float progress() const { return m_progress; }
    // Called once, on the main loop, when the operation finishes.
    Event<> completed;

private:
    friend class SceneRuntime;
    bool m_done = false;
    float m_progress = 0;
};

// Scenes are loaded by name from a builder registered in code or else from scenes/<name>.json
// under the assets dir (then the generated dir). Awake/OnEnable of a loaded scene's objects run
// once the whole scene is built and every field is set, also for builders. A single-mode load
// unloads every other scene except the one of DontDestroyOnLoad, after the new scene is built.
class SceneManager {
public:
    // Returns null (and logs) when no scene of that name exists.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Loads within the call; for tools and tests. Returns an invalid Scene on failure.
    static Scene LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Null (and one log line) when the scene is not loaded; the pending operation when an
    // unload of it is already under way.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene scene);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);

    static Scene GetActiveScene();
    // False when the scene is not loaded.
    static bool SetActiveScene(Scene scene);
    static Scene GetSceneByName(const std::string& name);
    static int sceneCount();
    static Scene GetSceneAt(int index);
    // Creates an empty loaded scene (for code-built scenes and tests).
    static Scene CreateScene(const std::string& name);
    // Whether a scene of this name can be loaded (a file or a registered builder).
    static bool SceneExists(const std::string& name);
    // Registers a scene made by code instead of a file; the builder fills the new scene (objects
    // it creates without a scene go there too). A null builder removes the registration.
    static void RegisterSceneBuilder(const std::string& name, std::function<void(Scene)> builder);

    // Fired when a scene finishes loading, with the mode it was loaded in.
    static Event<Scene, LoadSceneMode>& sceneLoaded();
    static Event<Scene>& sceneUnloaded();
};

} // namespace engine
