#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"

namespace engine {

namespace {
std::vector<AudioSource*>& Sources() {
    // Never destroyed: sources may outlive static destruction at exit.
    static auto* s = new std::vector<AudioSource*>();
    return *s;
}
} // namespace

namespace audio_detail {
bool AudioGone();
}

AudioSource::AudioSource() { Sources().push_back(this); }

AudioSource::~AudioSource() {
    std::erase(Sources(), this);
    if (!audio_detail::AudioGone()) Audio::mixer().Stop(m_voice);
}

VoiceParams AudioSource::Params() const {
    VoiceParams p;
    p.volume = volume;
    p.pitch = pitch;
    p.loop = loop;
    p.mute = mute;
    return p;
}

bool AudioSource::Active() const { return m_voice.valid() && Audio::mixer().IsActive(m_voice); }

double AudioSource::ClampFrame(double frame) const {
    const AudioClip* c = m_playing ? m_playing.get() : clip.get();
    if (!c || !(frame > 0)) return 0;
    return std::min(frame, static_cast<double>(c->samples() - 1));
}

void AudioSource::Sync() {
    if (!m_voice.valid()) return;
    AudioMixer& m = Audio::mixer();
    if (!m.IsActive(m_voice)) {
        m_voice = {};
        m_playing.reset();
        return;
    }
    if (clip.get() != m_playing.get()) {
        Stop();
        return;
    }
    const VoiceParams p = Params();
    if (p.volume != m_sent.volume || p.pitch != m_sent.pitch || p.loop != m_sent.loop || p.mute != m_sent.mute) {
        m.SetParams(m_voice, p);
        m_sent = p;
    }
}

void AudioSource::SyncAll() {
    for (AudioSource* s : Sources()) s->Sync();
}

void AudioSource::Play() {
    Sync();
    AudioMixer& m = Audio::mixer();
    if (Active()) {
        if (m.IsPaused(m_voice)) {
            m.Resume(m_voice);
            return;
        }
        m.Stop(m_voice);
        m_startFrame = 0;
    }
    m_voice = {};
    m_playing.reset();
    if (!clip || clip->samples() == 0) return;
    m_sent = Params();
    const double start = std::min(m_startFrame, static_cast<double>(clip->samples() - 1));
    m_voice = m.Play(clip, m_sent, start);
    if (m_voice.valid()) m_playing = clip;
    m_startFrame = 0;
}

void AudioSource::Stop() {
    Audio::mixer().Stop(m_voice);
    m_voice = {};
    m_playing.reset();
    m_startFrame = 0;
}

void AudioSource::Pause() {
    Sync();
    if (Active()) Audio::mixer().Pause(m_voice);
}

void AudioSource::UnPause() {
    Sync();
    if (Active()) Audio::mixer().Resume(m_voice);
}

bool AudioSource::isPlaying() const { return Active() && !Audio::mixer().IsPaused(m_voice); }
bool AudioSource::isPaused() const { return Active() && Audio::mixer().IsPaused(m_voice); }

int AudioSource::timeSamples() const {
    const double f = Active() ? Audio::mixer().Position(m_voice) : m_startFrame;
    // Summed resampling steps land a hair below whole frames.
    return static_cast<int>(std::floor(f + 1e-6));
}

void AudioSource::SetTimeSamples(int frames) {
    Sync();
    const double f = ClampFrame(frames);
    if (Active()) Audio::mixer().Seek(m_voice, f);
    else m_startFrame = f;
}

float AudioSource::time() const {
    const AudioClip* c = Active() ? m_playing.get() : clip.get();
    if (!c) return 0;
    const double f = Active() ? Audio::mixer().Position(m_voice) : m_startFrame;
    return static_cast<float>(f / c->frequency());
}

void AudioSource::SetTime(float seconds) {
    Sync();
    const AudioClip* c = Active() ? m_playing.get() : clip.get();
    if (!c || !std::isfinite(seconds)) return;
    const double f = ClampFrame(static_cast<double>(seconds) * c->frequency());
    if (Active()) Audio::mixer().Seek(m_voice, f);
    else m_startFrame = f;
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

ENGINE_COMPONENT(AudioSource) {
    type.Base<Behaviour>()
        .Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("mute", &AudioSource::mute)
        .Property("time", &AudioSource::time, &AudioSource::SetTime)
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause);
}

namespace {
const bool kWavLoader = (Resources::RegisterLoader<AudioClip>({".wav"},
                                                              [](const std::string& file) -> std::shared_ptr<AudioClip> {
                                                                  std::string error;
                                                                  auto c = AudioClip::LoadFromFile(file, &error);
                                                                  if (!c) Log::Error(error);
                                                                  return c;
                                                              }),
                         true);
} // namespace

} // namespace engine
