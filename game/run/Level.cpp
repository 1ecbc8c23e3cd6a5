#include "game/run/Level.h"

#include "engine/audio/AudioSource.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"
#include "game/content/LevelDecore.h"
#include "game/content/LevelObject.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/Checkpoint.h"
#include "game/run/GameplayManager.h"

namespace {

bool MusicMuted() {
    const GameManager* gm = GameManager::Instance;
    return gm && gm->playerStats && gm->playerStats->musicMuted();
}

} // namespace

void Level::Awake() {
    GameplayManager* gp = GameplayManager::Instance;
    if (!gp || m_subscribed) return;
    // The level scene may go before the managers do: reach this level through a weak handle.
    engine::Ref<Level> self(this);
    m_startToken = gp->StartLevel.Subscribe([self] {
        if (self) self->StartLevel();
    });
    m_diedToken = gp->PlayerDied.Subscribe([self] {
        if (self) self->PlayerDied();
    });
    m_subscribed = true;
}

void Level::OnDestroy() {
    if (m_subscribed && GameplayManager::Instance) {
        GameplayManager::Instance->StartLevel.Unsubscribe(m_startToken);
        GameplayManager::Instance->PlayerDied.Unsubscribe(m_diedToken);
    }
    m_subscribed = false;
}

// A run continued from a checkpoint has already resumed the music: playing it again would
// rewind it to the start, out of step with the player.
void Level::StartLevel() {
    if (music && !MusicMuted() && !music->isPlaying()) music->Play();
}

void Level::PlayMusic() {
    if (music && !MusicMuted() && !music->isPlaying()) music->Play();
}

void Level::PauseMusic() {
    if (music) music->Pause();
}

void Level::UnPauseMusic() {
    if (music) music->UnPause();
}

void Level::PlayerDied() {
    if (music) music->Stop();
}

ENGINE_COMPONENT(Level) {
    type.Base<engine::Behaviour>()
        .Field("tweenInBeat", &Level::tweenInBeat)
        .Field("levelBPM", &Level::levelBPM)
        .Field("levelFOV", &Level::levelFOV)
        .Field("levelObjects", &Level::levelObjects)
        .Field("levelDecore", &Level::levelDecore)
        .Field("checkpoints", &Level::checkpoints)
        .Field("rotateRoots", &Level::rotateRoots)
        .Field("music", &Level::music)
        .Field("length", &Level::length)
        .Method("PlayMusic", &Level::PlayMusic)
        .Method("PauseMusic", &Level::PauseMusic)
        .Method("UnPauseMusic", &Level::UnPauseMusic);
}
