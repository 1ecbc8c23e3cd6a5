#pragma once
#include <string>

#include "engine/scene/Object.h"

namespace engine {

class GameObject;
class Transform;
class Collider;

// A part of a GameObject. Lifecycle callbacks are virtual with empty defaults; the
// engine calls them (see SceneRuntime) only while the component is active and enabled.
// Order per frame: FixedUpdate (per fixed step), triggers, Update, animators, LateUpdate,
// render, end-of-frame destruction.
class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    // Enabled state; plain components (Transform, renderers without logic) are always enabled.
    virtual bool enabled() const { return true; }
    bool isActiveAndEnabled() const;

    template <typename T> T* GetComponent() const;
    template <typename T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T> T* GetComponentInParent() const;

    // Lifecycle (see class comment).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Physics triggers: `other` is the collider of the other party.
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerStay(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}

    // Reflection type name ("Transform", "GameplayManager", ...), from the registry.
    virtual const char* TypeName() const;

protected:
    friend class GameObject;
    friend class SceneRuntime;
    friend struct detail::Internals;
    GameObject* m_gameObject = nullptr;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledCalled = false; // OnEnable ran without a matching OnDisable
    // Bookkeeping of SceneRuntime: slots in the per-step lists, pending start and load state.
    int m_stepSlot[3] = {-1, -1, -1};
    // Last known positions in the join, start and load queues (checked before use).
    int m_joinSlot = -1;
    int m_startSlot = -1;
    int m_batchSlot = -1;
    bool m_inSteps = false;
    bool m_startQueued = false;
    bool m_pendingAwake = false; // created by a scene load that has not finished yet
};

// A component that can be switched on and off.
class Behaviour : public Component {
public:
    bool enabled() const override { return m_enabled; }
    // Runs OnEnable/OnDisable when the object is active in the hierarchy.
    void SetEnabled(bool value);

private:
    bool m_enabled = true;
};

} // namespace engine

// The component templates above are defined with GameObject; a file that includes only this
// header still gets them (Transform.h, which needs this header first, includes it last).
#ifndef ENGINE_SCENE_TRANSFORM_PENDING
#include "engine/scene/GameObject.h"
#endif
