/*
 * Starts the assigned audio source on request after asking GameManager whether sound is muted;
 * without a GameManager it plays, and without a source it does nothing.
 */
#include "game/presentation/PlaySoundEffect.h"

#include "engine/audio/AudioSource.h"
#include "engine/reflect/Registry.h"
#include "game/frame/GameManager.h"

void PlaySoundEffect::PlaySound() {
    if (GameManager::Instance && GameManager::Instance->GetIsSoundMuted()) return;
    if (engine::AudioSource* s = sound.get()) s->Play();
}

ENGINE_COMPONENT(PlaySoundEffect) {
    type.Base<engine::Behaviour>()
        .Field("sound", &PlaySoundEffect::sound)
        .Method("PlaySound", &PlaySoundEffect::PlaySound);
}
