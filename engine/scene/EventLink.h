#pragma once
#include <functional>
#include <utility>

#include "engine/core/Event.h"
#include "engine/scene/Object.h"

namespace engine {

// One subscription to an event of a scene object (a manager), held through a weak handle so
// that the listener may outlive the owner of the event, or the other way round.
template <typename Owner, typename... Args>
class EventLink {
public:
    EventLink() = default;
    EventLink(const EventLink&) = delete;
    EventLink& operator=(const EventLink&) = delete;
    ~EventLink() { Disconnect(); }

    void Connect(Owner* owner, Event<Args...> Owner::*event, std::function<void(Args...)> handler) {
        Disconnect();
        if (!owner) return;
        m_owner = owner;
        m_event = event;
        m_token = (owner->*event).Subscribe(std::move(handler));
    }
    void Disconnect() {
        if (Owner* o = m_owner.get()) (o->*m_event).Unsubscribe(m_token);
        m_owner = nullptr;
        m_token = 0;
    }
    bool connected() const { return m_owner.get() != nullptr; }

private:
    Ref<Owner> m_owner;
    Event<Args...> Owner::*m_event = nullptr;
    typename Event<Args...>::Token m_token = 0;
};

} // namespace engine
