#pragma once
#include <functional>

namespace engine {

class Component;
class GameObject;

// The engine side of scenes: owns every loaded scene and drives the lifecycle. The app loop
// calls, per frame: ProcessPendingOperations, then per fixed step FixedUpdate (then the physics
// step), Update, (animators), LateUpdate, (render), EndOfFrame.
class SceneRuntime {
public:
    // Drops every scene and object without callbacks; for tests and shutdown.
    static void Reset();

    // Advances pending async loads/unloads (a load takes at least one frame), fires sceneLoaded.
    static void ProcessPendingOperations();
    // Start for components not yet started, then the step itself, in creation order.
    static void FixedUpdate();
    static void Update();
    static void LateUpdate();
    // Runs delayed destroys that are due and every deferred Destroy: OnDisable, OnDestroy, free.
    static void EndOfFrame();

    // Lifecycle hooks the engine uses internally and that subsystems may call.
    static void NotifyComponentAdded(Component* c);
    static std::size_t LiveComponentCount();
};

} // namespace engine
