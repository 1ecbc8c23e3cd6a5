#include "game/presentation/PlaySoundEffect.h"

#include "engine/audio/AudioSource.h"
#include "engine/reflect/Registry.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"

void PlaySoundEffect::PlaySound() {
    const GameManager* gm = GameManager::Instance;
    if (gm && gm->playerStats && gm->playerStats->soundMuted()) return;
    if (engine::AudioSource* s = sound.get()) s->Play();
}

ENGINE_COMPONENT(PlaySoundEffect) {
    type.Base<engine::Behaviour>()
        .Field("sound", &PlaySoundEffect::sound)
        .Method("PlaySound", &PlaySoundEffect::PlaySound);
}
