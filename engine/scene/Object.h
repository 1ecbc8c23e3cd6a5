#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class GameObject;
class Prefab;
namespace detail { struct Internals; }
class Transform;
struct Vector3;
struct Quaternion;

// Shared liveness record of one object; weak references hold it, never the object.
struct ObjectControl {
    class Object* object = nullptr; // null once the object is destroyed
};

// Base of GameObject and Component. Destroy is deferred to the end of the frame;
// from then on every Ref to the object reads null.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint64_t GetInstanceID() const { return m_id; }
    // True from the Destroy call on (the object itself goes at the end of the frame).
    bool IsDestroyRequested() const { return m_destroyRequested; }

    // Deferred to the end of the current frame (or after `delay` seconds of scaled time).
    // Destroying a GameObject destroys its children and components.
    static void Destroy(Object* obj, float delay = 0.0f);
    // Immediate destruction, for tools and tests only: never inside a frame's updates.
    static void DestroyImmediate(Object* obj);
    // Moves a root GameObject into the scene that survives single-mode scene loads.
    static void DontDestroyOnLoad(GameObject* go);

    // A new copy of a prefab (or of a live object and its subtree) under `parent`, or as a
    // root of the active scene (parent's scene when a parent is given). Internal references
    // point into the copy; a copied live object keeps its references to outside objects.
    // Only registered components and fields are copied. Null (and one log line) on failure.
    static GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
    static GameObject* Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent = nullptr);
    static GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation,
                                   Transform* parent = nullptr);
    static GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);

    const std::shared_ptr<ObjectControl>& Control() const { return m_control; }

    // Changes whenever a component is added, an object is freed, activated or deactivated, or
    // a Transform changes parent or sibling order: a cache of the tree's shape that saw this
    // value has nothing to check again. Not for gameplay.
    static std::uint64_t structureVersion() { return s_structureVersion; }

protected:
    friend class SceneRuntime;
    friend struct detail::Internals;
    bool m_destroyRequested = false;
    static inline std::uint64_t s_structureVersion = 0;

private:
    std::uint64_t m_id;
    std::shared_ptr<ObjectControl> m_control;
};

// Weak handle to an Object: reads null once the object is destroyed, never dangles.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Reset(p); }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : m_ptr(o.m_ptr), m_control(o.m_control) {}

    void Reset(T* p = nullptr) {
        m_ptr = p;
        m_control = p ? static_cast<const Object*>(p)->Control() : nullptr;
    }
    T* get() const { return (m_control && m_control->object) ? m_ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    template <typename U> friend class Ref;
    T* m_ptr = nullptr;
    std::shared_ptr<ObjectControl> m_control;
};

} // namespace engine
