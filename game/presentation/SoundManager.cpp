#include "game/presentation/SoundManager.h"

#include <cmath>
#include <limits>

#include "engine/audio/AudioDevice.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"
#include "game/frame/GameManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

namespace {
// Longer names than this still work; they only allocate the first time.
constexpr std::size_t kNameReserve = 48;
} // namespace

void SoundManager::Initialize() {
    Instance = this;
    for (SoundToPlay& slot : soundsToPlay) {
        slot = SoundToPlay{};
        slot.sound.reserve(kNameReserve);
    }
}

void SoundManager::Startup() {
    Manager::Startup();
    GameplayManager* gm = GameplayManager::Instance;
    if (!gm) return;
    m_events = gm;
    m_restartToken = gm->RestartLevel.Subscribe([this] { Restart(); });
    m_checkpointToken = gm->MoveToCheckpoint.Subscribe([this] { Restart(); });
}

void SoundManager::OnDestroy() {
    if (auto* gm = dynamic_cast<GameplayManager*>(m_events.get())) {
        if (m_restartToken) gm->RestartLevel.Unsubscribe(m_restartToken);
        if (m_checkpointToken) gm->MoveToCheckpoint.Unsubscribe(m_checkpointToken);
    }
    m_restartToken = m_checkpointToken = 0;
    Manager::OnDestroy();
}

void SoundManager::PlaySound(const std::string& sound, engine::Transform* playAt) {
    if (sound.empty()) return;
    for (SoundToPlay& slot : soundsToPlay) {
        if (!slot.sound.empty()) continue;
        slot.sound.assign(sound);
        slot.playAt = playAt;
        return;
    }
}

void SoundManager::Restart() {
    index = 0;
    for (SoundToPlay& slot : soundsToPlay) slot.sound.clear();
}

int SoundManager::MarkAt(float z) {
    // In float, as the marks are laid: a player standing exactly on a mark has not crossed it.
    const double mark = std::ceil((z - 0.05f) * 4.0f);
    constexpr double lo = std::numeric_limits<int>::min() / 2, hi = std::numeric_limits<int>::max() / 2;
    if (!(mark >= lo)) return static_cast<int>(lo); // NaN included: never ahead of the grid
    return static_cast<int>(mark > hi ? hi : mark);
}

void SoundManager::Tick() {
    LevelManager* lm = LevelManager::Instance;
    Player* player = lm ? lm->player.get() : nullptr;
    if (!player) return;
    const bool intro = GameManager::Instance && GameManager::Instance->IsWatchingIntro();
    engine::Transform* node = intro ? player->cameraNode.get() : player->followRoot.get();
    if (!node) return;
    // A sound is heard the device's latency and the player's offset after it starts: it starts
    // that much run ahead of its mark, so it is heard when the picture crosses the mark.
    const double lead = intro ? 0.0 : (engine::Audio::device().latencySeconds() + GameplayManager::AudioOffsetSeconds());
    const int mark = MarkAt(node->position().z + static_cast<float>(lead) * player->runSpeed);
    if (mark <= index) return;
    index = mark;
    for (SoundToPlay& slot : soundsToPlay) {
        if (slot.sound.empty()) continue;
        if (IAudioPlayer* audio = Platform::audio) {
            if (engine::Transform* at = slot.playAt.get()) audio->PlaySound(slot.sound, at);
            else audio->PlaySound(slot.sound);
        }
        slot.sound.clear();
    }
}

ENGINE_COMPONENT(SoundManager) { type.Base<Manager>(); }
