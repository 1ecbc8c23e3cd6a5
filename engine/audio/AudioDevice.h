#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioMixer;

// Where the mixer's output goes. The main loop calls Advance once per frame with the frame's
// unscaled time; a real device mixes on its own thread and only tidies up there.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual const char* name() const = 0;
    // True when a sound card pulls the mixer in real time.
    virtual bool realtime() const = 0;
    virtual void Advance(double seconds) = 0;
    // Time from the mixer's hand-over to the listener, as the device reports it.
    virtual double latencySeconds() const { return 0; }
};

// Pulls the mixer from the main loop at the simulated rate, so that audio time moves in step
// with game time, bit for bit, in headless runs. The samples are discarded.
class NullAudioDevice final : public AudioDevice {
public:
    explicit NullAudioDevice(AudioMixer& mixer);
    const char* name() const override { return "null"; }
    bool realtime() const override { return false; }
    // Mixes exactly the frames that `seconds` adds up to, carrying the fraction to the next call.
    void Advance(double seconds) override;
    std::int64_t framesMixed() const { return m_framesMixed; }
    // Largest absolute sample of the last Advance (a headless run can check that sound plays).
    float lastPeak() const { return m_lastPeak; }
    // Off: voices only move on (AudioMixer::Skip); lastPeak stays 0.
    void SetMixing(bool on) { m_mixing = on; }

private:
    static constexpr int kChunkFrames = 1024;
    AudioMixer& m_mixer;
    std::vector<float> m_buffer;
    double m_carry = 0;
    std::int64_t m_framesMixed = 0;
    float m_lastPeak = 0;
    bool m_mixing = true;
};

// The process's mixer and output device. Starts with the null device; the desktop app asks for
// a real one. Main thread only.
class Audio {
public:
    static AudioMixer& mixer();
    static AudioDevice& device();
    // Opens the default sound output (SDL2 when built in); when none opens, logs one line and
    // keeps the null device. Returns whether a real device is open.
    static bool OpenOutputDevice();
    // Back to the null device (closes a real one).
    static void UseNullDevice();
    // Once per frame from the main loop with the unscaled frame time.
    static void Advance(double seconds);
    // Closes the device and drops every voice and clip; tests and shutdown. Ends unheard runs.
    static void Shutdown();
    // For a run nobody listens to: the null device moves voices on without mixing a sample, and
    // sound files loaded from now on are read only when a device that mixes plays them.
    static void SetUnheard(bool on);
};

// Opens the SDL2 output; null when SDL2 is not built in or no device opens (`why` says why).
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioMixer& mixer, std::string* why);

} // namespace engine
