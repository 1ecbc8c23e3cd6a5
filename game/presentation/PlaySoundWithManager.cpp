/*
 * Passes the sound name at a given index to SoundManager together with this object's transform; an
 * index out of range, or no SoundManager, makes the call do nothing.
 */
#include "game/presentation/PlaySoundWithManager.h"

#include "engine/reflect/Registry.h"
#include "game/presentation/SoundManager.h"

void PlaySoundWithManager::PlaySound(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= soundsToPlay.size() || !SoundManager::Instance) return;
    SoundManager::Instance->PlaySound(soundsToPlay[static_cast<std::size_t>(index)], transform());
}

ENGINE_COMPONENT(PlaySoundWithManager) {
    type.Base<engine::Behaviour>()
        .Field("soundsToPlay", &PlaySoundWithManager::soundsToPlay)
        .Method("PlaySound", &PlaySoundWithManager::PlaySound);
}
