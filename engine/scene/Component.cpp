/*
 * Gives components access to their GameObject and turns changes of a behaviour's enabled flag into
 * lifecycle calls.
 */
#include "engine/scene/Component.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/detail/World.h"

namespace engine {

Component::~Component() = default;

Transform* Component::transform() const { return m_gameObject ? m_gameObject->transform() : nullptr; }

// Needs an attached component, unlike transform() and CompareTag, which cope with having no
// GameObject.
const std::string& Component::name() const { return m_gameObject->name; }

const std::string& Component::tag() const { return m_gameObject->tag; }

bool Component::CompareTag(const std::string& t) const { return m_gameObject && m_gameObject->tag == t; }

bool Component::isActiveAndEnabled() const { return m_gameObject && m_gameObject->activeInHierarchy() && enabled(); }

const char* Component::TypeName() const { return Registry::TypeNameOf(this); }

void Behaviour::SetEnabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    // The new flag is kept but no callback runs while the component is detached, awaiting Awake,
    // being destroyed or inactive.
    if (!m_gameObject || m_pendingAwake || IsDestroyRequested() || !m_gameObject->activeInHierarchy()) return;
    if (value && !m_enabledCalled) {
        if (!m_awoken) {
            // Set before the call, so that toggling `enabled` inside Awake cannot start a second
            // Awake.
            m_awoken = true;
            Awake();
        }
        // Awake may have switched the component off again, so both flags are checked afresh.
        if (m_enabled && !m_enabledCalled) detail::Internals::EnableComponent(this);
    } else if (!value && m_enabledCalled) {
        detail::Internals::DisableComponent(this);
    }
}

ENGINE_COMPONENT(Behaviour) { type.Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled); }

} // namespace engine
