/*
 * Answers questions about a scene by looking its handle up in the world on each call, so a handle
 * whose scene is gone gives false, 0, an empty name or no roots. Roots marked for destruction are
 * left out.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/detail/World.h"

namespace engine {

bool Scene::IsValid() const { return detail::FindScene(m_handle) != nullptr; }

bool Scene::isLoaded() const {
    const detail::SceneData* s = detail::FindScene(m_handle);
    return s && s->loaded;
}

const std::string& Scene::name() const {
    // Static, because the returned reference must outlive the call.
    static const std::string empty;
    const detail::SceneData* s = detail::FindScene(m_handle);
    return s ? s->name : empty;
}

int Scene::rootCount() const {
    const detail::SceneData* s = detail::FindScene(m_handle);
    if (!s) return 0;
    int n = 0;
    for (GameObject* go : s->roots) n += go->IsDestroyRequested() ? 0 : 1;
    return n;
}

void Scene::GetRootGameObjects(std::vector<GameObject*>& out) const {
    const detail::SceneData* s = detail::FindScene(m_handle);
    if (!s) return;
    for (GameObject* go : s->roots)
        if (!go->IsDestroyRequested()) out.push_back(go);
}

} // namespace engine
