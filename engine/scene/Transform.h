#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#define ENGINE_SCENE_TRANSFORM_PENDING
#include "engine/scene/Component.h"

namespace engine {

struct Matrix4x4;

// Position, rotation and scale relative to the parent. The local values are plain fields
// (animations and the scene loader write them directly); world values are derived on demand.
class Transform final : public Component {
public:
    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale = Vector3::one();

    Transform* parent() const { return m_parent; }
    // Keeps the world pose when worldPositionStays is true.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int index) const { return m_children[static_cast<std::size_t>(index)]; }
    const std::vector<Transform*>& children() const { return m_children; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    // Finds a descendant by a path of names, "A/B/C", relative to this transform; null if absent.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;

    Vector3 position() const;
    void SetPosition(const Vector3& worldPosition);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& worldRotation);
    Vector3 lossyScale() const;
    Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& deg) { localRotation = Quaternion::Euler(deg); }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& deg) { SetRotation(Quaternion::Euler(deg)); }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& localDir) const { return rotation() * localDir; }
    Vector3 InverseTransformDirection(const Vector3& worldDir) const;

    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& eulerDeg, bool worldSpace = false);

    Matrix4x4 localToWorldMatrix() const;


private:
    friend class GameObject;
    friend class SceneRuntime;
    friend class PhysicsWorld;
    friend struct detail::Internals;
    // The local values and parent as the physics sync that last looked at this transform saw
    // them, so that a transform many colliders hang under is compared once per sync.
    struct SyncSeen {
        std::uint32_t sync = 0;
        std::uint32_t depth = 0;  // ancestors
        bool chainMoved = true;   // this transform or an ancestor
        const Transform* parent = nullptr;
        Vector3 p;
        Quaternion r;
        Vector3 s;
    };
    mutable SyncSeen m_syncSeen;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
};

} // namespace engine

#undef ENGINE_SCENE_TRANSFORM_PENDING
#include "engine/scene/GameObject.h"
