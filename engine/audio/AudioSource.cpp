/*
 * Ties a component's fields and calls to one voice in the process mixer. Each source lists itself
 * in Sources(), and SyncAll walks that list so that field changes reach the mixer without a call
 * on the source. m_voice and m_playing are set and cleared together; while there is no voice,
 * m_startSeconds holds the place where the next Play begins. The component is also registered for
 * reflection, and a loader for .wav clips with the resources.
 */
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

// The negated test sends NaN to 0 along with negative frames.
double AudioSource::ClampFrame(const AudioClip& c, double frame) const {
    if (!(frame > 0)) return 0;
    return std::min(frame, static_cast<double>(c.samples() - 1));
}

// Takes note of an ended voice first, then a swapped clip, then changed parameters. A swap stops
// the voice and does not start the new clip.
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
    // Compared with the raw fields last sent, not the clamped ones, so a volume left at 2 is not
    // sent again every frame.
    if (p.volume != m_sent.volume || p.pitch != m_sent.pitch || p.loop != m_sent.loop || p.mute != m_sent.mute) {
        m.SetParams(m_voice, p);
        m_sent = p;
    }
}

void AudioSource::SyncAll() {
    for (AudioSource* s : Sources()) s->Sync();
}

// A paused voice resumes where it was, a playing one starts over, and without a voice the start is
// m_startSeconds. Sync runs first, so a paused voice whose clip was swapped is stopped rather than
// resumed.
void AudioSource::Play() {
    Sync();
    AudioMixer& m = Audio::mixer();
    if (Active()) {
        if (m.IsPaused(m_voice)) {
            m.Resume(m_voice);
            return;
        }
        m.Stop(m_voice);
        m_startSeconds = 0;
    }
    m_voice = {};
    m_playing.reset();
    if (!clip || clip->samples() == 0) return;
    m_sent = Params();
    m_voice = m.Play(clip, m_sent, ClampFrame(*clip, m_startSeconds * clip->frequency()));
    if (m_voice.valid()) m_playing = clip;
    // Used up by one Play; the next one after the voice ends starts at 0.
    m_startSeconds = 0;
}

void AudioSource::Stop() {
    Audio::mixer().Stop(m_voice);
    m_voice = {};
    m_playing.reset();
    m_startSeconds = 0;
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
    double f = 0;
    if (Active()) f = Audio::mixer().Position(m_voice);
    else if (clip) f = m_startSeconds * clip->frequency();
    // Summed resampling steps land a hair below whole frames.
    return static_cast<int>(std::floor(f + 1e-6));
}

bool AudioSource::Heard(std::int64_t nowNanos, HeardPosition* heard) const {
    return Active() && Audio::mixer().Heard(m_voice, nowNanos, heard);
}

void AudioSource::SetTimeSamples(int frames) {
    Sync();
    if (Active()) Audio::mixer().Seek(m_voice, ClampFrame(*m_playing, frames));
    else if (clip) m_startSeconds = ClampFrame(*clip, frames) / clip->frequency();
}

float AudioSource::time() const {
    if (!Active()) return static_cast<float>(m_startSeconds);
    return static_cast<float>(Audio::mixer().Position(m_voice) / m_playing->frequency());
}

void AudioSource::SetTime(float seconds) {
    Sync();
    if (!std::isfinite(seconds)) return;
    if (Active()) {
        Audio::mixer().Seek(m_voice, ClampFrame(*m_playing, static_cast<double>(seconds) * m_playing->frequency()));
    } else if (clip) {
        // Clamped in frames, then stored in seconds: 2.0 s in a one-second clip at 44100 Hz
        // becomes 44099 / 44100.
        m_startSeconds = ClampFrame(*clip, static_cast<double>(seconds) * clip->frequency()) / clip->frequency();
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

// time is a property because setting it must seek the voice; the plain fields need no setter, as
// Sync picks up their changes.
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
// The comma expression runs the registration while this constant is initialized; a file that fails
// to load is logged and yields null.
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
