#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
}

// Plays its own audio source, unless the player has muted sound.
class PlaySoundEffect : public engine::Behaviour {
public:
    engine::Ref<engine::AudioSource> sound;

    void PlaySound();

};
