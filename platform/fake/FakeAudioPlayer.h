#pragma once
#include <string>
#include <vector>

#include "platform/AudioPlayer.h"

// Records every call for tests; plays nothing.
class FakeAudioPlayer : public IAudioPlayer {
public:
    enum class Kind { play, stopAll, stopPlaylist, setMasterVolume };
    struct Call {
        Kind kind;
        std::string name;                    // empty for stopPlaylist and setMasterVolume
        const engine::Transform* at = nullptr; // the transform a positioned play named (compare only)
        bool positioned = false;
        float volume = 0;                    // for setMasterVolume
    };
    std::vector<Call> calls;
    float masterVolume = 1;

    void PlaySound(const std::string& name) override;
    void PlaySound(const std::string& name, const engine::Transform* at) override;
    void StopAllOfSound(const std::string& name) override;
    void StopPlaylist() override;
    void SetMasterVolume(float volume) override;
    float GetMasterVolume() const override { return masterVolume; }

    // Names played, in order.
    std::vector<std::string> Played() const;
    int CountOf(Kind kind, const std::string& name = {}) const;
    void Clear() { calls.clear(); }
};
