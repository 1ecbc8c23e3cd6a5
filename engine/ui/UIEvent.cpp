/*
 * Carries out calls that a scene file binds by name and describes their fields to the reflection
 * registry. Invoke turns the stored mode into one argument, then either switches the target object
 * itself or looks for a component whose type chain contains the given name and calls the method
 * through the registry. A call that cannot be made ends in one warning and false.
 */
#include "engine/ui/UIEvent.h"

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"

namespace engine {

namespace {
// Climbs from the object's registered type through its bases, so a call bound to a base name also
// reaches derived components.
bool IsOfType(const Component* c, const std::string& name) {
    for (const TypeInfo* t = Registry::TypeOf(c); t; t = t->base())
        if (t->name() == name) return true;
    return false;
}
} // namespace

bool PersistentCall::Invoke() const {
    GameObject* go = target.get();
    // Returns false so that a failing path can log and leave in one statement. It also runs for a
    // missing target, hence the null check before ScenePath.
    auto warn = [&](const std::string& why) {
        Log::Warning("UI event: " + (go ? ScenePath(go) : std::string("(missing object)")) + " " + component + "." + method +
                     ": " + why);
        return false;
    };
    if (!go) return warn("target object is missing");
    MethodArg arg;
    switch (mode) {
    case Mode::Void: break;
    case Mode::Int: arg = intArgument; break;
    case Mode::Float: arg = floatArgument; break;
    case Mode::Bool: arg = boolArgument; break;
    case Mode::String: arg = stringArgument; break;
    case Mode::Object: arg = static_cast<Object*>(objectArgument.get()); break;
    }
    if (component.empty() || component == "GameObject") {
        if (method != "SetActive") return warn("a GameObject only has SetActive");
        // Int 0 deactivates and Int 2 activates; modes other than Bool and Int activate whatever
        // their argument holds, even Float 0.
        go->SetActive(mode == Mode::Bool ? boolArgument : mode == Mode::Int ? intArgument != 0 : true);
        return true;
    }
    for (auto& c : go->components()) {
        // The first live match decides: if it lacks the method or refuses the argument, later
        // components of the same type are not tried.
        if (c->IsDestroyRequested() || !IsOfType(c.get(), component)) continue;
        if (!Registry::HasMethod(c.get(), method)) return warn("no such method");
        if (!Registry::Invoke(c.get(), method, arg)) return warn("the argument does not fit the method");
        return true;
    }
    return warn("no component of that type");
}

ENGINE_ENUM_NAMED(PersistentCall::Mode, "PersistentCall.Mode") {
    type.Value("Void", PersistentCall::Mode::Void).Value("Int", PersistentCall::Mode::Int)
        .Value("Float", PersistentCall::Mode::Float).Value("Bool", PersistentCall::Mode::Bool)
        .Value("String", PersistentCall::Mode::String).Value("Object", PersistentCall::Mode::Object);
}
// A new kind of argument needs its field here, its name in the enum above and a case in Invoke, or
// the method receives a default MethodArg.
ENGINE_STRUCT(PersistentCall) {
    type.Field("target", &PersistentCall::target)
        .Field("component", &PersistentCall::component)
        .Field("method", &PersistentCall::method)
        .Field("mode", &PersistentCall::mode)
        .Field("intArgument", &PersistentCall::intArgument)
        .Field("floatArgument", &PersistentCall::floatArgument)
        .Field("boolArgument", &PersistentCall::boolArgument)
        .Field("stringArgument", &PersistentCall::stringArgument)
        .Field("objectArgument", &PersistentCall::objectArgument);
}

} // namespace engine
