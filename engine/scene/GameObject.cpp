/*
 * Creates game objects, attaches components to them and finds objects by name or tag. Create links
 * a new object into the world's object list and its scene's root list before giving it a
 * Transform. Typed, named and loader-made components all pass through AttachComponent, which sets
 * the back pointer and notifies SceneRuntime. Searches go depth first from the roots of loaded
 * scenes.
 */
#include "engine/scene/GameObject.h"

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/detail/World.h"

namespace engine {

using detail::Internals;

GameObject* GameObject::Create(std::string name, Scene scene) {
    detail::SceneData* s = detail::FindScene(scene.handle());
    // A handle with no scene behind it falls back to the active scene instead of failing.
    if (!s) s = &detail::ActiveOrDefault();
    auto* go = new GameObject();
    // The transform and a few more, in one allocation.
    go->m_components.reserve(4);
    go->name = std::move(name);
    go->m_scene = Scene(s->handle);
    std::vector<GameObject*>& all = detail::W().objects;
    // Read before the push, so it is the slot the object is about to take: with 3 objects present
    // it is 3.
    go->m_worldIndex = all.size();
    all.push_back(go);
    s->roots.push_back(go);
    go->AttachComponent(std::unique_ptr<Component>(new Transform()));
    return go;
}

namespace {
GameObject* FindIn(GameObject* go, std::string_view name, std::string_view tag) {
    // An inactive or dying object also hides everything below it from the search.
    if (!go->activeInHierarchy() || go->IsDestroyRequested()) return nullptr;
    // An empty name switches the test to the tag; Find and FindWithTag turn away empty arguments,
    // so one of the two is set.
    if (!name.empty() ? go->name == name : go->tag == tag) return go;
    for (Transform* t : go->transform()->children())
        if (GameObject* r = FindIn(t->gameObject(), name, tag)) return r;
    return nullptr;
}

GameObject* FindAny(std::string_view name, std::string_view tag) {
    for (auto& [h, s] : detail::W().scenes) {
        if (!s->loaded) continue;
        for (GameObject* root : s->roots)
            if (GameObject* r = FindIn(root, name, tag)) return r;
    }
    return nullptr;
}
} // namespace

GameObject* GameObject::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    return FindAny(name, {});
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    if (tag.empty()) return nullptr;
    return FindAny({}, tag);
}

void GameObject::SetActive(bool value) {
    if (m_activeSelf == value) return;
    m_activeSelf = value;
    ++s_structureVersion;
    Internals::RefreshActive(this);
}

Component* GameObject::AddComponentByName(const std::string& typeName) {
    if (typeName == "Transform") {
        Log::Error("AddComponentByName: \"" + name + "\" already has its Transform");
        return nullptr;
    }
    auto c = Registry::Create(typeName);
    if (!c) return nullptr;
    Component* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->m_gameObject = this;
    // The first component is cast to Transform without a check, so Create must attach the
    // Transform before anything else.
    if (m_components.empty()) m_transform = static_cast<Transform*>(raw);
    m_components.push_back(std::move(c));
    ++s_structureVersion;
    SceneRuntime::NotifyComponentAdded(raw);
}

void Internals::Attach(GameObject* go, std::unique_ptr<Component> c) { go->AttachComponent(std::move(c)); }

GameObject::~GameObject() {
    // Transform goes last: other components may still look at it while they go.
    while (!m_components.empty()) m_components.pop_back();
}

} // namespace engine
