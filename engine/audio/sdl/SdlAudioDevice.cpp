#include <chrono>
#include <string>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/DeviceClock.h"

#if defined(VORLEN_AUDIO_SDL2)
#include <SDL.h>

#include "engine/audio/sdl/SdlLibrary.h"

namespace engine {

namespace {

// Every call below runs once OpenSdlAudioDevice has opened SDL.
const SdlCalls& Sdl() { return *LoadedSdl(); }

// Mixes on SDL's audio thread straight into the device buffer (48 kHz float stereo). Each block
// is stamped with the time it reaches the listener: from the frames handed over so far, plus
// the device's buffer, which SDL fills one block ahead of what plays.
class SdlAudioDevice final : public AudioDevice {
public:
    explicit SdlAudioDevice(AudioMixer& mixer) : m_mixer(mixer) {}
    ~SdlAudioDevice() override {
        if (m_id == 0) return;
        Sdl().SDL_CloseAudioDevice(m_id); // waits for a running callback
        Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // SDL opens devices paused: the callback runs only after this.
    void Opened(SDL_AudioDeviceID id, const SDL_AudioSpec& have) {
        m_id = id;
        m_latencyNanos = static_cast<std::int64_t>(1e9 * have.samples / have.freq);
        m_clock = DeviceClock(AudioMixer::kSampleRate, m_latencyNanos);
    }
    const char* name() const override { return "sdl"; }
    bool realtime() const override { return true; }
    void Advance(double) override { m_mixer.Collect(); }
    double latencySeconds() const override { return static_cast<double>(m_latencyNanos) * 1e-9; }

    static void Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        const int frames = len / static_cast<int>(2 * sizeof(float));
        self->m_mixer.Mix(reinterpret_cast<float*>(stream), frames, self->m_clock.Stamp(now, self->m_frames));
        self->m_frames += frames;
    }

private:
    AudioMixer& m_mixer;
    SDL_AudioDeviceID m_id = 0;
    std::int64_t m_latencyNanos = 0;
    DeviceClock m_clock{AudioMixer::kSampleRate, 0};
    std::int64_t m_frames = 0; // handed to the device since it opened
};

} // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioMixer& mixer, std::string* why) {
    std::string unloaded;
    if (!LoadSdl(&unloaded)) {
        if (why) *why = "SDL audio: " + unloaded;
        return nullptr;
    }
    if (Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = std::string("SDL audio: ") + Sdl().SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    auto device = std::make_unique<SdlAudioDevice>(mixer);
    want.userdata = device.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID id = Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        if (why) *why = std::string("SDL audio: ") + Sdl().SDL_GetError();
        Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->Opened(id, have);
    Sdl().SDL_PauseAudioDevice(id, 0);
    return device;
}

} // namespace engine

#else

namespace engine {

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioMixer&, std::string* why) {
    if (why) *why = "built without SDL2";
    return nullptr;
}

} // namespace engine

#endif
