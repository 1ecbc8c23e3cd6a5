/*
 * Holds one process-wide mixer and the device that drives it, and switches between a silent device
 * advanced by game time and a realtime output. The silent device turns elapsed seconds into whole
 * sample frames, then mixes or skips them in chunks on the caller's thread. The mixer's
 * synchronous flag follows the device: it is cleared before the realtime one is opened and set
 * again once that one is gone or has failed to open.
 */
#include <algorithm>
#include <cmath>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"

namespace engine {

NullAudioDevice::NullAudioDevice(AudioMixer& mixer)
    : m_mixer(mixer), m_buffer(static_cast<std::size_t>(kChunkFrames) * 2) {}

void NullAudioDevice::Advance(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        m_mixer.Collect();
        return;
    }
    // The part of a sample frame left over waits for the next call: 1/90 s is 533.33 frames, so
    // 533 are played and 0.33 is carried.
    m_carry += seconds * AudioMixer::kSampleRate;
    // A frame time like 1/60 s is not exact in binary; the tolerance keeps 60 of them at 48000.
    auto frames = static_cast<std::int64_t>(std::floor(m_carry + 1e-6));
    // The tolerance can round up past the carry, which would leave a tiny negative remainder.
    m_carry = std::max(0.0, m_carry - static_cast<double>(frames));
    m_lastPeak = 0;
    while (frames > 0) {
        const int n = static_cast<int>(std::min<std::int64_t>(frames, kChunkFrames));
        if (!m_mixing) {
            m_mixer.Skip(n);
            frames -= n;
            m_framesMixed += n;
            continue;
        }
        m_mixer.Mix(m_buffer.data(), n);
        for (int i = 0; i < 2 * n; ++i) m_lastPeak = std::max(m_lastPeak, std::fabs(m_buffer[i]));
        frames -= n;
        m_framesMixed += n;
    }
    m_mixer.Collect();
}

namespace {
bool g_audioGone = false; // set when the process's audio state is destroyed at exit

struct AudioState {
    AudioMixer mixer;
    std::unique_ptr<AudioDevice> device;
    bool unheard = false;
    AudioState() { device = std::make_unique<NullAudioDevice>(mixer); }
    ~AudioState() {
        // The device refers to the mixer, so it goes first. The flag is then already set while the
        // mixer itself is being destroyed.
        device.reset();
        g_audioGone = true;
    }
};
AudioState& State() {
    static AudioState s;
    return s;
}
} // namespace

namespace audio_detail {
bool AudioGone() { return g_audioGone; }
} // namespace audio_detail

AudioMixer& Audio::mixer() { return State().mixer; }
AudioDevice& Audio::device() { return *State().device; }

bool Audio::OpenOutputDevice() {
    AudioState& s = State();
    if (s.device->realtime()) return true;
    std::string why;
    s.mixer.SetSynchronous(false);
    std::unique_ptr<AudioDevice> real = OpenSdlAudioDevice(s.mixer, &why);
    if (!real) {
        s.mixer.SetSynchronous(true);
        Log::Info("audio: no output device (" + why + "), playing on the silent device");
        return false;
    }
    s.device = std::move(real);
    s.mixer.SetUnheard(false);
    Log::Info(std::string("audio: output on ") + s.device->name());
    return true;
}

void Audio::UseNullDevice() {
    AudioState& s = State();
    if (!s.device->realtime()) return;
    s.device.reset(); // joins the audio thread before the mixer is driven from here
    s.mixer.SetSynchronous(true);
    s.mixer.Drain();
    auto device = std::make_unique<NullAudioDevice>(s.mixer);
    device->SetMixing(!s.unheard);
    s.mixer.SetUnheard(s.unheard);
    s.device = std::move(device);
}

void Audio::SetUnheard(bool on) {
    AudioState& s = State();
    // Remembered under a realtime device too, where only clip decoding changes at once;
    // UseNullDevice applies the rest when the silent device returns.
    s.unheard = on;
    AudioClip::SetDeferredDecode(on);
    if (!s.device->realtime()) {
        static_cast<NullAudioDevice&>(*s.device).SetMixing(!on);
        s.mixer.SetUnheard(on);
    }
}

void Audio::Advance(double seconds) {
    AudioSource::SyncAll();
    State().device->Advance(seconds);
}

void Audio::Shutdown() {
    AudioState& s = State();
    UseNullDevice();
    s.mixer.StopAll();
    s.mixer.Drain();
    s.mixer.SetMasterVolume(1.0f);
    s.device = std::make_unique<NullAudioDevice>(s.mixer);
    SetUnheard(false);
}

} // namespace engine
