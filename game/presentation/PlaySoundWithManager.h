#pragma once
#include <string>
#include <vector>

#include "engine/scene/Component.h"

// Queues sounds on the beat grid (SoundManager) at its own transform, from animation events.
class PlaySoundWithManager : public engine::Behaviour {
public:
    std::vector<std::string> soundsToPlay;

    void PlaySound(int index);

};
