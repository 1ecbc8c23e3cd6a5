/*
 * Gives level objects one place to reach the gameplay, sound and pool managers, each of which may
 * be absent. State and time queries then fall back to fixed or engine values, and sound and effect
 * requests do nothing beyond their trace. The class keeps no state of its own.
 */
#include "game/content/LevelObject_Run.h"

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/content/PoolManager.h"
#include "game/presentation/SoundManager.h"
#include "game/run/GameplayManager.h"

GameplayState LevelObject_Run::State() {
    // Objects that move only while playing or in the intro therefore stand still without a
    // manager.
    return GameplayManager::Instance ? GameplayManager::Instance->GetGameplayState() : GameplayState::waiting;
}

bool LevelObject_Run::HasRun() { return GameplayManager::Instance != nullptr; }

float LevelObject_Run::GameTime() {
    return GameplayManager::Instance ? GameplayManager::Instance->gameplayDeltaTime : engine::Time::deltaTime;
}

float LevelObject_Run::FrameTime() { return engine::Time::deltaTime; }

bool LevelObject_Run::Initialized(const engine::Ref<engine::Animator>& animator) {
    return animator && animator->isInitialized();
}

void LevelObject_Run::QueueSound(const std::string& sound, engine::Transform* playAt) {
    // Traced before the manager is looked up, so a request shows in the trace even when nothing
    // can play it.
    if (engine::Trace::Enabled()) {
        engine::TraceFields extra;
        if (playAt) {
            const engine::Vector3 p = playAt->position();
            extra.Add("at", {p.x, p.y, p.z});
        }
        engine::Trace::Emit("soundQueued", sound, extra);
    }
    if (SoundManager::Instance) SoundManager::Instance->PlaySound(sound, playAt);
}

engine::GameObject* LevelObject_Run::ActivateEffect(const std::string& name, const engine::Vector3& position) {
    if (engine::Trace::Enabled()) engine::Trace::Emit("effectActivated", name, {{"at", {position.x, position.y, position.z}}});
    if (!PoolManager::Instance) return nullptr;
    PoolObject* item = PoolManager::Instance->ActivateFromPool(PoolManager::ItemType::Effect, name, nullptr, position);
    // The pool manager grows a pool that has no idle copy, so null means that it could not supply
    // one at all.
    return item ? item->gameObject() : nullptr;
}

void LevelObject_Run::WarnUnbound(const engine::Component* kind, bool& warned) {
    // The flag belongs to the caller, which makes the limit of one warning hold per object and
    // last as long as that object does.
    if (warned || !kind) return;
    warned = true;
    engine::Log::Warning(std::string(kind->TypeName()) + " on \"" + kind->name() +
                         "\" has no level: it keeps time at 120 beats per minute");
}
