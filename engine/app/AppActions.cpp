/*
 * Keeps named actions in one map, built on first use so that even static initializers can
 * register.
 */
#include "engine/app/AppActions.h"

#include <map>

namespace engine {

namespace {
std::map<std::string, AppActions::Action>& Table() {
    static std::map<std::string, AppActions::Action> t;
    return t;
}
} // namespace

void AppActions::Register(const std::string& name, Action action) { Table()[name] = std::move(action); }

const AppActions::Action* AppActions::Find(const std::string& name) {
    auto it = Table().find(name);
    // An empty function counts as unregistered, so a non-null result can be called.
    return it != Table().end() && it->second ? &it->second : nullptr;
}

void AppActions::Clear() { Table().clear(); }

} // namespace engine
