/*
 * Gives each object its id and shared liveness record, and handles requests to destroy it or keep
 * it across scene loads. The destructor clears the record's pointer, so a Ref that outlives the
 * object reads null.
 */
#include "engine/scene/Object.h"

#include <atomic>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/detail/World.h"

namespace engine {

namespace {
std::uint64_t NextId() {
    static std::uint64_t next = 0;
    return ++next;
}
} // namespace

Object::Object() : m_id(NextId()), m_control(std::make_shared<ObjectControl>()) { m_control->object = this; }

Object::~Object() {
    m_control->object = nullptr;
    ++s_structureVersion;
}

void Object::Destroy(Object* obj, float delay) {
    // A repeated request is ignored, as is one for an object whose record is already cleared.
    if (!obj || obj->m_destroyRequested || !obj->m_control->object) return;
    if (delay > 0) {
        // The entry holds the record, not the object, so it can tell later whether the object went
        // first.
        detail::W().delayed.push_back({obj->m_control, Time::time + static_cast<double>(delay)});
        return;
    }
    detail::Internals::RequestDestroy(obj);
}

void Object::DestroyImmediate(Object* obj) {
    if (!obj) return;
    detail::Internals::DestroyNow(obj, true);
}

void Object::DontDestroyOnLoad(GameObject* go) {
    if (!go || go->IsDestroyRequested()) return;
    Transform* root = go->transform()->root();
    if (root != go->transform())
        Log::Warning("DontDestroyOnLoad: \"" + go->name + "\" is not a root; its root \"" +
                     root->gameObject()->name + "\" is kept instead");
    detail::World& w = detail::W();
    // The persistent scene is made on first use and found by its handle afterwards.
    if (!detail::FindScene(w.persistent)) {
        w.persistent = detail::NewScene("DontDestroyOnLoad", true);
        detail::FindScene(w.persistent)->persistent = true;
    }
    GameObject* r = root->gameObject();
    if (r->scene().handle() == w.persistent) return;
    detail::Internals::RemoveRoot(r);
    detail::Internals::SetSceneRecursive(r, w.persistent);
    detail::Internals::AddRoot(r);
}

} // namespace engine
