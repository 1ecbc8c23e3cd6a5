#pragma once
#include <string>

#include "engine/core/Vector3.h"
#include "engine/scene/Object.h"
#include "game/run/GameplayState.h"

namespace engine {
class Animator;
class Component;
class GameObject;
class Transform;
} // namespace engine

// What the level object kinds ask of the run around them: its state, its time steps, its
// sound queue and its effect pools. Every call is safe without the managers (a level scene
// opened on its own).
class LevelObject_Run {
public:
    // The run state; `waiting` when no run exists.
    static GameplayState State();
    static bool HasRun();
    // gameplayDeltaTime, or the frame time when no run exists.
    static float GameTime();
    // The engine's per-frame (scaled) delta time.
    static float FrameTime();
    // True once the animator's object has been active with a controller.
    static bool Initialized(const engine::Ref<engine::Animator>& animator);
    // Queues a named sound on the beat grid, at `playAt` or without a position; the request is
    // also traced as "soundQueued".
    static void QueueSound(const std::string& sound, engine::Transform* playAt);
    // Takes an idle copy of a pooled effect, placed at a world position without a parent.
    // Null when no pool has it; the request is traced as "effectActivated".
    static engine::GameObject* ActivateEffect(const std::string& name, const engine::Vector3& position);
    // One warning per object that a timed kind landed without its level, so it keeps the
    // default tempo of 120 beats per minute.
    static void WarnUnbound(const engine::Component* kind, bool& warned);
};
