#pragma once
#include <cstdint>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/scene/Component.h"

namespace engine {

// Plays one clip through the process mixer. The fields may be written at any time: the mixer
// takes the change at the next call on the source, or at the latest when the audio device
// advances at the end of the frame. Changing the clip of a playing source stops it.
class AudioSource final : public Behaviour {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;       // 0..1
    float pitch = 1;        // playback speed, 0..AudioMixer::kMaxPitch
    bool loop = false;
    bool playOnAwake = true; // starts when the source is enabled
    bool mute = false;       // silent but still moving on

    AudioSource();
    ~AudioSource() override;

    // From `time` when stopped or paused; from the start when already playing.
    void Play();
    // Back to the start, silent.
    void Stop();
    // Holds the position; UnPause or Play continue from it.
    void Pause();
    void UnPause();
    // Playing and not paused.
    bool isPlaying() const;
    bool isPaused() const;

    // Play position in seconds; settable while playing, paused or stopped (then Play starts
    // there). Clamped to the clip.
    float time() const;
    void SetTime(float seconds);
    // Play position in clip frames.
    int timeSamples() const;
    // Where the listener is in the clip at steady-clock time `nowNanos`, when a real device
    // plays the source (false with the null device, or when nothing plays).
    bool Heard(std::int64_t nowNanos, HeardPosition* heard) const;
    void SetTimeSamples(int frames);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Hands every source's changed fields to the mixer; the audio device runs it each frame.
    static void SyncAll();

private:
    bool Active() const;
    void Sync();
    VoiceParams Params() const;
    double ClampFrame(const AudioClip& c, double frame) const;

    VoiceHandle m_voice;
    std::shared_ptr<const AudioClip> m_playing; // the clip the voice plays
    VoiceParams m_sent;
    double m_startSeconds = 0; // where Play starts while no voice exists
};

} // namespace engine
