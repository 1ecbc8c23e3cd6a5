#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Multicast callback list. Listeners run synchronously in subscription order.
// Unsubscribing during a fire is safe: the removed listener is skipped and the
// list is compacted once the outermost fire returns. Listeners added during a
// fire run from the next fire on (a nested fire already sees them).
template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Event() = default;
    // A copy has the same live listeners (and tokens) and is not firing.
    Event(const Event& o) : m_nextToken(o.m_nextToken) { CopyLive(o); }
    Event& operator=(const Event& o) {
        if (this == &o) return *this;
        Clear();
        CopyLive(o);
        if (o.m_nextToken > m_nextToken) m_nextToken = o.m_nextToken;
        return *this;
    }

    Token Subscribe(Handler h) {
        Token t = ++m_nextToken;
        if (h) m_listeners.push_back({t, std::make_shared<Handler>(std::move(h)), true});
        return t;
    }

    // Returns false when the token is not (or no longer) subscribed.
    bool Unsubscribe(Token t) {
        for (std::size_t i = 0; i < m_listeners.size(); ++i) {
            Listener& l = m_listeners[i];
            if (l.token != t || !l.alive) continue;
            if (m_firing > 0) {
                // the handler may be running right now: keep it alive until the fire ends
                l.alive = false;
                m_dirty = true;
            } else {
                m_listeners.erase(m_listeners.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return true;
        }
        return false;
    }

    void Clear() {
        if (m_firing > 0) {
            for (auto& l : m_listeners) l.alive = false;
            m_dirty = true;
        } else {
            m_listeners.clear();
        }
    }

    bool HasSubscribers() const {
        for (const auto& l : m_listeners)
            if (l.alive) return true;
        return false;
    }
    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& l : m_listeners) n += l.alive ? 1 : 0;
        return n;
    }

    void Invoke(Args... args) {
        if (m_listeners.empty()) return;
        FireScope scope(*this);
        const std::size_t n = m_listeners.size();
        for (std::size_t i = 0; i < n && i < m_listeners.size(); ++i) {
            if (!m_listeners[i].alive) continue;
            // Heap-held, so listeners added meanwhile (which may grow the vector) never move
            // it while it runs; removal during a fire only marks it.
            Handler* h = m_listeners[i].handler.get();
            (*h)(args...);
        }
    }
    void operator()(Args... args) { Invoke(args...); }

private:
    void CopyLive(const Event& o) {
        for (const auto& l : o.m_listeners)
            if (l.alive) m_listeners.push_back(l);
    }
    struct Listener {
        Token token;
        std::shared_ptr<Handler> handler;
        bool alive;
    };
    // Keeps the firing depth right even when a handler throws.
    struct FireScope {
        Event& e;
        explicit FireScope(Event& ev) : e(ev) { ++e.m_firing; }
        ~FireScope() {
            if (--e.m_firing == 0 && e.m_dirty) {
                std::erase_if(e.m_listeners, [](const Listener& x) { return !x.alive; });
                e.m_dirty = false;
            }
        }
    };
    std::vector<Listener> m_listeners;
    Token m_nextToken = 0;
    int m_firing = 0;
    bool m_dirty = false;
};

} // namespace engine
