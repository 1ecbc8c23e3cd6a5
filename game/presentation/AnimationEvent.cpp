/*
 * Finds an entry of `functions` by index and invokes its named method, through the reflection
 * registry, on each component of the target that has it. TriggerFunction is the method registered
 * for calls by name; it drops the count that TriggerFunctionCount returns.
 */
#include "game/presentation/AnimationEvent.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"

int AnimationEvent::TriggerFunctionCount(int index) {
    // An index outside the list, such as 2 with two entries, yields zero calls rather than an
    // error.
    if (index < 0 || index >= static_cast<int>(functions.size())) return 0;
    const CallFunction& f = functions[static_cast<std::size_t>(index)];
    engine::GameObject* target = f.target.get();
    if (!target || f.functionName.empty()) return 0;
    // Collected first: a called method may add or remove components.
    std::vector<engine::Ref<engine::Component>> components;
    for (const auto& c : target->components()) components.emplace_back(c.get());
    int called = 0;
    // Each reference is tested right before its use, because an earlier call in this loop may have
    // removed that component.
    for (const auto& c : components)
        if (c && engine::Registry::HasMethod(c.get(), f.functionName) && engine::Registry::Invoke(c.get(), f.functionName))
            ++called;
    return called;
}

ENGINE_STRUCT_NAMED(AnimationEvent::CallFunction, "AnimationEvent.CallFunction") {
    type.Field("target", &AnimationEvent::CallFunction::target)
        .Field("functionName", &AnimationEvent::CallFunction::functionName);
}
ENGINE_COMPONENT(AnimationEvent) {
    type.Base<engine::Behaviour>()
        .Field("functions", &AnimationEvent::functions)
        .Method("TriggerFunction", &AnimationEvent::TriggerFunction);
}
