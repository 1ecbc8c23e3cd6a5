#pragma once
#include <string>

namespace engine {
class Transform;
}

// Sound effects by name: each name is a group of clips with its own volume and variations.
// Every call returns at once and never reports a result; a name with nothing configured, or a
// stop of a name that is not playing, does nothing. Music does not come through here: it plays
// on the engine's AudioSources.
class IAudioPlayer {
public:
    virtual ~IAudioPlayer() = default;

    // Plays the named sound once, not positioned, at its configured volume, with any variation.
    virtual void PlaySound(const std::string& name) = 0;
    // As PlaySound(name), placed at the transform's world position as it starts (null: not placed).
    virtual void PlaySound(const std::string& name, const engine::Transform* at) = 0;
    // Stops every playing instance of the named sound.
    virtual void StopAllOfSound(const std::string& name) = 0;
    // Stops whatever music playlist the component is playing.
    virtual void StopPlaylist() = 0;
    // 0 silences every sound effect, 1 is full volume; only the sound setting changes it.
    virtual void SetMasterVolume(float volume) = 0;
    virtual float GetMasterVolume() const = 0;
};
