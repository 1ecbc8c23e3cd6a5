#include "game/frame/LogicSystem.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"

namespace {

// The registered name, so that managers that do not override TypeName still trace their own.
const char* ManagerName(const Manager* m) {
    if (const engine::TypeInfo* t = engine::Registry::TypeOf(m)) return t->name().c_str();
    return m->TypeName();
}

} // namespace

void LogicSystem::Awake() {
    for (std::size_t i = 0; i < managerOrder.size(); ++i) {
        if (!managerOrder[i]) {
            engine::Log::Error("LogicSystem: managerOrder[" + std::to_string(i) + "] is empty");
            continue;
        }
    }
    for (auto& m : managerOrder) {
        if (!m) continue;
        m->Initialize();
        engine::Trace::Emit("managerInitialized", ManagerName(m.get()));
    }
}

void LogicSystem::Start() {
    for (auto& m : managerOrder) {
        if (!m) continue;
        m->Startup();
        engine::Trace::Emit("managerStarted", ManagerName(m.get()));
    }
    CollectGarbage();
}

void LogicSystem::FixedUpdate() {
    for (auto& m : managerOrder)
        if (m) m->FixedTick();
}

void LogicSystem::Update() {
    for (auto& m : managerOrder)
        if (m) m->Tick();
}

void LogicSystem::LateUpdate() {
    for (auto& m : managerOrder)
        if (m) m->LateTick();
}

// Start-up leaves many short-lived allocations behind (scene parsing, catalogue loading);
// giving the freed heap back to the system is the nearest thing to a full collection.
void LogicSystem::CollectGarbage() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

ENGINE_COMPONENT(Manager) { type.Base<engine::Behaviour>(); }

ENGINE_COMPONENT(LogicSystem) {
    type.Base<engine::Behaviour>().Field("managerOrder", &LogicSystem::managerOrder);
}
