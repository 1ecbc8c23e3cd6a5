#include <string>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"

#if defined(VORLEN_AUDIO_SDL2)
#include <SDL.h>

namespace engine {

namespace {

// Mixes on SDL's audio thread straight into the device buffer (48 kHz float stereo).
class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice(AudioMixer& mixer, SDL_AudioDeviceID id) : m_mixer(mixer), m_id(id) {}
    ~SdlAudioDevice() override {
        SDL_CloseAudioDevice(m_id); // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    const char* name() const override { return "sdl"; }
    bool realtime() const override { return true; }
    void Advance(double) override { m_mixer.Collect(); }

    static void Callback(void* user, Uint8* stream, int len) {
        auto* mixer = static_cast<AudioMixer*>(user);
        mixer->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
    }

private:
    AudioMixer& m_mixer;
    SDL_AudioDeviceID m_id;
};

} // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(AudioMixer& mixer, std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = std::string("SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        if (why) *why = std::string("SDL audio: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto device = std::make_unique<SdlAudioDevice>(mixer, id);
    SDL_PauseAudioDevice(id, 0);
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
