/*
 * Keeps its object on the runner and counts the 1.5-unit tiles the runner has entered. Start finds
 * the player and hooks Restart to the run's restart event; Update then copies the position each
 * frame and fires the trigger when the tile index passes the stored step. Without a GameManager no
 * player is looked up here, and while the player reference is empty Update does nothing.
 */
#include "game/run/BeatDebugger.h"

#include <cmath>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "game/frame/GameManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/Player.h"

namespace {

// Searches the loaded scenes in order and returns the first match, or null when there is none.
Player* FindPlayer() {
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        std::vector<engine::GameObject*> roots;
        engine::SceneManager::GetSceneAt(i).GetRootGameObjects(roots);
        for (engine::GameObject* root : roots)
            if (Player* p = root->GetComponentInChildren<Player>()) return p;
    }
    return nullptr;
}

} // namespace

void BeatDebugger::Start() {
    // A level scene opened on its own has no run to follow.
    if (!GameManager::Instance) return;
    player = FindPlayer();
    if (player && GameplayManager::Instance && !m_subscribed) {
        engine::Ref<BeatDebugger> self(this);
        m_restartToken = GameplayManager::Instance->RestartLevel.Subscribe([self] {
            if (self) self->Restart();
        });
        m_subscribed = true;
    }
}

void BeatDebugger::OnDestroy() {
    if (m_subscribed && GameplayManager::Instance) GameplayManager::Instance->RestartLevel.Unsubscribe(m_restartToken);
    m_subscribed = false;
}

void BeatDebugger::Update() {
    if (!player) return;
    engine::Transform* runner = player->followRoot ? player->followRoot.get() : player->transform();
    const engine::Vector3 at = runner->position();
    transform()->SetPosition(at);
    // Rounds down, so z = 3.2 gives 2.13 and tile 2. A frame that crosses several tiles still
    // pulses once.
    const int tile = static_cast<int>(std::floor(at.z / 1.5f));
    if (tile > step) {
        step = tile;
        if (beat) beat->SetTrigger("Beat");
    }
}

// Only a larger tile index pulses, so without this reset a new run would stay silent until it
// passed the previous run's furthest tile.
void BeatDebugger::Restart() { step = 0; }

ENGINE_COMPONENT(BeatDebugger) {
    type.Base<engine::Behaviour>()
        .Field("beat", &BeatDebugger::beat)
        .Field("step", &BeatDebugger::step)
        .Field("player", &BeatDebugger::player)
        .Method("Restart", &BeatDebugger::Restart);
}
