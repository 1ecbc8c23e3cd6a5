#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

namespace engine {

// `c` as a T, or null. A final T is matched by its exact type, which costs far less than a
// dynamic_cast's walk of the class graph.
template <typename T> T* ComponentCast(Component* c) {
    if constexpr (std::is_final_v<T>) return c && typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
    else return dynamic_cast<T*>(c);
}

// A scene object: a name, a tag, a layer, an active flag, one Transform and components.
// Created into the active scene (or a given one); owned by its scene.
class GameObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    // Creates an empty object with a Transform in `scene` (default: the active scene).
    static GameObject* Create(std::string name = "GameObject", Scene scene = Scene());
    // First active object with this name in any loaded scene; null when none.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);

    Transform* transform() const { return m_transform; }
    Scene scene() const { return m_scene; }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    // Runs OnEnable/OnDisable (and Awake on first activation) for the affected subtree.
    void SetActive(bool value);
    bool CompareTag(const std::string& t) const { return tag == t; }

    template <typename T, typename... A> T* AddComponent(A&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    // Adds a component of a registered type by name; null if the type is unknown.
    Component* AddComponentByName(const std::string& typeName);

    template <typename T> T* GetComponent() const {
        for (auto& c : m_components)
            if (auto* t = ComponentCast<T>(c.get()); t && !c->IsDestroyRequested()) return t;
        return nullptr;
    }
    template <typename T> void GetComponents(std::vector<T*>& out) const {
        for (auto& c : m_components)
            if (auto* t = ComponentCast<T>(c.get()); t && !c->IsDestroyRequested()) out.push_back(t);
    }
    template <typename T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : m_transform->children())
            if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    // Depth-first, this object first.
    template <typename T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        GetComponents<T>(out);
        for (Transform* child : m_transform->children())
            child->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <typename T> T* GetComponentInParent() const {
        for (Transform* t = m_transform; t; t = t->parent())
            if (T* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    ~GameObject() override;

private:
    friend class SceneRuntime;
    friend class Transform;
    friend struct detail::Internals;
    GameObject() = default;
    void AttachComponent(std::unique_ptr<Component> c);

    Transform* m_transform = nullptr;
    Scene m_scene;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true; // cached; SetActive and SetParent keep it current
    std::vector<std::unique_ptr<Component>> m_components; // [0] is the Transform
    std::size_t m_worldIndex = 0; // its place in the world's list of objects
};

template <typename T> T* Component::GetComponent() const { return m_gameObject->GetComponent<T>(); }
template <typename T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return m_gameObject->GetComponentInChildren<T>(includeInactive);
}
template <typename T> T* Component::GetComponentInParent() const { return m_gameObject->GetComponentInParent<T>(); }

} // namespace engine
