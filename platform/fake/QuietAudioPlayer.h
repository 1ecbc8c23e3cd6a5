#pragma once
#include <string>

#include "platform/AudioPlayer.h"

// Plays nothing and keeps no names, only a count: for measuring the game's own allocations,
// where the recording fake would count its bookkeeping too.
class QuietAudioPlayer : public IAudioPlayer {
public:
    long plays = 0;
    float masterVolume = 1;
    void PlaySound(const std::string&) override { ++plays; }
    void PlaySound(const std::string&, const engine::Transform*) override { ++plays; }
    void StopAllOfSound(const std::string&) override {}
    void StopPlaylist() override {}
    void SetMasterVolume(float volume) override { masterVolume = volume; }
    float GetMasterVolume() const override { return masterVolume; }
};
