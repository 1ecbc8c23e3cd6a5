#pragma once
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/Object.h"

namespace engine {

class GameObject;

// A call bound by name in a scene file: `method` of the first component of type `component`
// (its registered name, or a base's) on `target`, through the reflection registry. An empty
// component (or "GameObject") calls SetActive on the object itself. The argument is picked by mode.
struct PersistentCall {
    enum class Mode { Void, Int, Float, Bool, String, Object };
    Ref<GameObject> target;
    std::string component;
    std::string method;
    Mode mode = Mode::Void;
    int intArgument = 0;
    float floatArgument = 0;
    bool boolArgument = false;
    std::string stringArgument;
    Ref<GameObject> objectArgument;

    // False (and one warning naming the target and method) when the call cannot be made.
    bool Invoke() const;
};

// A UI event: the persistent calls of the scene file, then the listeners added in code.
template <typename... Args>
class UIEvent {
public:
    using Token = typename Event<Args...>::Token;
    std::vector<PersistentCall> persistentCalls;

    Token AddListener(typename Event<Args...>::Handler h) { return m_runtime.Subscribe(std::move(h)); }
    bool RemoveListener(Token t) { return m_runtime.Unsubscribe(t); }
    void RemoveAllListeners() { m_runtime.Clear(); }
    std::size_t listenerCount() const { return m_runtime.Count(); }

    void Invoke(Args... args) {
        for (const PersistentCall& c : persistentCalls) c.Invoke();
        m_runtime.Invoke(args...);
    }

private:
    Event<Args...> m_runtime;
};

} // namespace engine
