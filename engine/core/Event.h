#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// Multicast callback list. Listeners run synchronously in subscription order.
// Unsubscribing during a fire is safe: the removed listener is skipped and the
// list is compacted once the outermost fire returns. Listeners added during a
// fire run from the next fire on.
template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Token Subscribe(Handler h) {
        Token t = ++m_nextToken;
        m_listeners.push_back({t, std::move(h)});
        return t;
    }

    // Returns false when the token is not (or no longer) subscribed.
    bool Unsubscribe(Token t) {
        for (auto& l : m_listeners) {
            if (l.token == t && l.handler) {
                if (m_firing > 0) {
                    l.handler = nullptr;
                    m_dirty = true;
                } else {
                    std::erase_if(m_listeners, [t](const Listener& x) { return x.token == t; });
                }
                return true;
            }
        }
        return false;
    }

    void Clear() {
        if (m_firing > 0) {
            for (auto& l : m_listeners) l.handler = nullptr;
            m_dirty = true;
        } else {
            m_listeners.clear();
        }
    }

    bool HasSubscribers() const {
        for (const auto& l : m_listeners)
            if (l.handler) return true;
        return false;
    }
    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& l : m_listeners) n += l.handler ? 1 : 0;
        return n;
    }

    void Invoke(Args... args) {
        ++m_firing;
        const std::size_t n = m_listeners.size();
        for (std::size_t i = 0; i < n; ++i) {
            // copy: the handler may unsubscribe itself while running
            if (m_listeners[i].handler) {
                Handler h = m_listeners[i].handler;
                h(args...);
            }
        }
        if (--m_firing == 0 && m_dirty) {
            std::erase_if(m_listeners, [](const Listener& x) { return !x.handler; });
            m_dirty = false;
        }
    }
    void operator()(Args... args) { Invoke(args...); }

private:
    struct Listener {
        Token token;
        Handler handler;
    };
    std::vector<Listener> m_listeners;
    Token m_nextToken = 0;
    int m_firing = 0;
    bool m_dirty = false;
};

} // namespace engine
