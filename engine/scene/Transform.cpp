/*
 * Keeps the parent and child links of objects and converts between local and world space. Only
 * local position, rotation and scale are stored; world values are computed on each call by walking
 * up the parents, so nothing needs refreshing when an ancestor moves, but the cost grows with
 * depth. An object without a parent is listed in its scene's roots, any other in its parent's
 * m_children, and SetParent and SetSiblingIndex work on those lists and raise s_structureVersion.
 */
#include "engine/scene/Transform.h"

#include "engine/core/Log.h"
#include "engine/core/Matrix4x4.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/detail/World.h"

namespace engine {

namespace {
// An axis scaled to zero cannot be inverted; it yields 0 instead of infinity or NaN.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
Vector3 DivScale(const Vector3& a, const Vector3& b) { return {SafeDiv(a.x, b.x), SafeDiv(a.y, b.y), SafeDiv(a.z, b.z)}; }
} // namespace

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == m_parent) return;
    // A cycle would keep the loops that walk up the parents from ending.
    if (newParent == this || (newParent && newParent->IsChildOf(this))) {
        Log::Error("SetParent: \"" + gameObject()->name + "\" cannot become a child of itself or of its own descendant");
        return;
    }
    Vector3 worldPos, worldScale;
    Quaternion worldRot;
    // Read before the links change, because these values depend on the old parent.
    if (worldPositionStays) {
        worldPos = position();
        worldRot = rotation();
        worldScale = lossyScale();
    }
    GameObject* go = gameObject();
    ++s_structureVersion;
    if (m_parent) std::erase(m_parent->m_children, this);
    else detail::Internals::RemoveRoot(go);
    m_parent = newParent;
    if (newParent) {
        newParent->m_children.push_back(this);
        if (newParent->gameObject()->scene() != go->scene())
            detail::Internals::SetSceneRecursive(go, newParent->gameObject()->scene().handle());
    } else {
        // A detached object becomes a root of the scene it is already in.
        detail::Internals::AddRoot(go);
    }
    if (worldPositionStays) {
        localRotation = newParent ? Quaternion::Inverse(newParent->rotation()) * worldRot : worldRot;
        // For an unrotated parent at x = 10 with scale 2, world x = 14 becomes local x = (14 - 10)
        // / 2 = 2.
        localPosition = newParent ? newParent->InverseTransformPoint(worldPos) : worldPos;
        localScale = newParent ? DivScale(worldScale, newParent->lossyScale()) : worldScale;
    }
    // Comes last because it may run Awake, OnEnable or OnDisable, which then see the finished
    // links and placement.
    detail::Internals::RefreshActive(go);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return t;
}

// Also returns 0 when the object is not found in its list, so 0 does not prove that it is first.
int Transform::GetSiblingIndex() const {
    const std::vector<Transform*>* list = m_parent ? &m_parent->m_children : nullptr;
    if (list) {
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == this) return static_cast<int>(i);
        return 0;
    }
    if (detail::SceneData* s = detail::FindScene(gameObject()->scene().handle()))
        for (std::size_t i = 0; i < s->roots.size(); ++i)
            if (s->roots[i] == gameObject()) return static_cast<int>(i);
    return 0;
}

namespace {
// The index applies to the list without the item: moving A to 1 in [A, B, C] gives [B, A, C].
// Negative values go to the front, too large ones to the end.
template <typename T> void MoveTo(std::vector<T*>& list, T* item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    std::size_t i = index < 0 ? 0 : static_cast<std::size_t>(index);
    if (i > list.size()) i = list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), item);
}
} // namespace

void Transform::SetSiblingIndex(int index) {
    ++s_structureVersion;
    if (m_parent) {
        MoveTo(m_parent->m_children, this, index);
    } else if (detail::SceneData* s = detail::FindScene(gameObject()->scene().handle())) {
        MoveTo(s->roots, gameObject(), index);
    }
}

// Matches one level of direct children per segment and takes the first in sibling order, skipping
// those marked for destruction. It does not back up to try a second child of the same name.
Transform* Transform::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    const Transform* t = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        // Rejects a leading or doubled slash, as in "/a" or "a//b"; the test after remove_prefix
        // rejects a trailing one.
        if (seg.empty()) return nullptr;
        const Transform* next = nullptr;
        for (Transform* c : t->m_children)
            if (c->gameObject()->name == seg && !c->IsDestroyRequested()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
        if (path.empty()) return nullptr;
    }
    return const_cast<Transform*>(t);
}

// A transform counts as a child of itself, which SetParent's cycle test can build on.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == other) return true;
    return false;
}

Vector3 Transform::position() const { return m_parent ? m_parent->TransformPoint(localPosition) : localPosition; }

void Transform::SetPosition(const Vector3& worldPosition) {
    localPosition = m_parent ? m_parent->InverseTransformPoint(worldPosition) : worldPosition;
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation;
    for (const Transform* t = m_parent; t; t = t->m_parent) q = t->localRotation * q;
    return q;
}

void Transform::SetRotation(const Quaternion& worldRotation) {
    localRotation = m_parent ? Quaternion::Inverse(m_parent->rotation()) * worldRotation : worldRotation;
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate below a rotated
// child of an unevenly scaled parent.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale;
    for (const Transform* t = m_parent; t; t = t->m_parent) s = Vector3::Scale(t->localScale, s);
    return s;
}

// Applies scale, rotation and offset per level, from the inside out. Without rotation, x = 1 at
// scale 2 and position 3 gives 5, and a parent at scale 2 and position 10 makes that 20.
Vector3 Transform::TransformPoint(const Vector3& local) const {
    Vector3 p = local;
    for (const Transform* t = this; t; t = t->m_parent) p = t->localRotation * Vector3::Scale(t->localScale, p) + t->localPosition;
    return p;
}

// Undoes the outermost parent first, then offset, rotation and scale: 20 becomes (20 - 10) / 2 =
// 5, then (5 - 3) / 2 = 1.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    Vector3 p = m_parent ? m_parent->InverseTransformPoint(world) : world;
    return DivScale(Quaternion::Inverse(localRotation) * (p - localPosition), localScale);
}

Vector3 Transform::InverseTransformDirection(const Vector3& worldDir) const { return Quaternion::Inverse(rotation()) * worldDir; }

void Transform::Translate(const Vector3& delta, bool worldSpace) {
    // Goes through the world position, so a world delta of 1 under an unrotated parent of scale 2
    // changes localPosition by 0.5.
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const Vector3& eulerDeg, bool worldSpace) {
    Quaternion r = Quaternion::Euler(eulerDeg);
    // Multiplying on the left turns about the world axes, on the right about the object's own
    // axes.
    if (worldSpace) SetRotation(r * rotation());
    else localRotation = localRotation * r;
}

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition, localRotation, localScale);
    // The parent's matrix stands on the left, so the local transform is applied to a point first.
    return m_parent ? m_parent->localToWorldMatrix() * local : local;
}

ENGINE_COMPONENT(Transform) {
    type.Field("localPosition", &Transform::localPosition)
        .Field("localRotation", &Transform::localRotation)
        .Field("localScale", &Transform::localScale);
}

} // namespace engine
