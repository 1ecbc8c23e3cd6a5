/*
 * Registers lambdas on the application loop that step physics, animators and particles, and keeps
 * the returned ids so that exactly those hooks can be taken off later.
 */
#include "engine/app/EngineHooks.h"

#include "engine/animation/Animator.h"
#include "engine/app/Application.h"
#include "engine/core/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Physics.h"

namespace engine {

namespace {
// Zero stands for no hook, so removal can run before any install.
Application::HookId g_physics = 0;
Application::HookId g_animators = 0;
Application::HookId g_particles = 0;
} // namespace

void InstallEngineHooks() {
    // Without this a second install would overwrite the ids and leave the earlier hooks
    // registered, stepping everything twice per frame.
    RemoveEngineHooks();
    g_physics = Application::AddFixedStepHook([](float step) { Physics::Simulate(step); });
    g_animators = Application::AddPostUpdateHook([] { Animator::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime); });
    g_particles = Application::AddPostUpdateHook([] { ParticleSystem::UpdateAll(Time::deltaTime, Time::unscaledDeltaTime); });
}

void RemoveEngineHooks() {
    if (g_physics) Application::RemoveHook(g_physics);
    if (g_animators) Application::RemoveHook(g_animators);
    if (g_particles) Application::RemoveHook(g_particles);
    g_physics = g_animators = g_particles = 0;
}

} // namespace engine
