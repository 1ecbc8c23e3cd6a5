/*
 * Turns a JSON table into named sounds and starts voices for them on the engine mixer. LoadTable
 * reads the text, LoadTableText checks each entry and stores what passes, and both PlaySound
 * overloads end in Start, which picks a clip and a pitch and keeps the voice handle in the sound's
 * playing list. The voice limit, stopping by name, the master volume and the playing count all
 * work on that list. A table has to be loaded before the first play, since a name not in the map
 * only produces a debug line.
 */
#include "platform/desktop/DesktopAudioPlayer.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Trace.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Transform.h"

namespace {

// The warning text in LoadTableText spells this bound out as 1..16, so change both together.
constexpr int kMaxVoicesPerSound = 16;

std::shared_ptr<const engine::AudioClip> LoadThroughResources(const std::string& path) {
    return engine::Resources::Load<engine::AudioClip>(path);
}

} // namespace

// A null mixer selects the engine's shared one. The mixer is held by reference and used again in
// the destructor, so one passed in has to outlive this player.
DesktopAudioPlayer::DesktopAudioPlayer(engine::AudioMixer* mixer, ClipSource clips)
    : m_mixer(mixer ? *mixer : engine::Audio::mixer()), m_clips(clips ? std::move(clips) : LoadThroughResources) {}

// Stops only voices this player started; others on the same mixer play on.
DesktopAudioPlayer::~DesktopAudioPlayer() {
    for (auto& [name, s] : m_sounds)
        for (const auto& i : s.playing) m_mixer.Stop(i.handle);
}

std::string DesktopAudioPlayer::DefaultTablePath() { return std::string(VORLEN_ASSETS_DIR) + "/audio/sounds.json"; }

bool DesktopAudioPlayer::LoadTable(const std::string& path) {
    std::string text;
    if (!engine::Resources::ReadFile(path, text)) {
        engine::Log::Error(path + ": cannot read the sound table");
        return false;
    }
    return LoadTableText(text, path);
}

bool DesktopAudioPlayer::LoadTableText(const std::string& text, const std::string& source) {
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test turns into false.
    nlohmann::json table = nlohmann::json::parse(text, nullptr, false);
    if (table.is_discarded() || !table.is_object()) {
        engine::Log::Error(source + ": the sound table is not a JSON object");
        return false;
    }
    auto problem = [&](const std::string& name, const std::string& what) {
        engine::Log::Warning(source + ": sound '" + name + "': " + what);
    };
    for (const auto& [name, entry] : table.items()) {
        if (!entry.is_object()) {
            problem(name, "is not an object, left out");
            continue;
        }
        Sound s;
        if (entry.contains("volume")) {
            const auto& v = entry["volume"];
            if (v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 1) s.volume = v.get<float>();
            else problem(name, "volume must be a number 0..1, using 1");
        }
        if (entry.contains("pitch")) {
            const auto& p = entry["pitch"];
            // Type and size are tested before any get<double>, which would throw on a non-number.
            // [0.96, 1.04] passes; [1.2, 0.8] fails because min exceeds max.
            const bool ok = p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number() &&
                            p[0].get<double>() > 0 && p[0].get<double>() <= p[1].get<double>() &&
                            p[1].get<double>() <= engine::AudioMixer::kMaxPitch;
            if (ok) {
                s.pitchMin = p[0].get<float>();
                s.pitchMax = p[1].get<float>();
            } else {
                problem(name, "pitch must be [min, max] with 0 < min <= max <= 8, using [1, 1]");
            }
        }
        if (entry.contains("voices")) {
            const auto& v = entry["voices"];
            // A value written as 2.0 parses as floating point and is refused here.
            if (v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= kMaxVoicesPerSound) s.voices = v.get<int>();
            else problem(name, "voices must be an integer 1..16, using 4");
        }
        if (!entry.contains("clips") || !entry["clips"].is_array()) {
            problem(name, "needs a \"clips\" array, left out");
            continue;
        }
        for (const auto& c : entry["clips"]) {
            if (!c.is_string() || !engine::Resources::IsSafeRelativePath(c.get<std::string>())) {
                problem(name, "clip " + c.dump() + " is not a relative resource path, skipped");
                continue;
            }
            if (auto clip = m_clips(c.get<std::string>())) s.clips.push_back(std::move(clip));
            else problem(name, "clip '" + c.get<std::string>() + "' did not load, skipped");
        }
        // Start indexes clips without a check, so no sound may enter the map with an empty list.
        if (s.clips.empty()) {
            problem(name, "no playable clip, left out");
            continue;
        }
        // Start trims the list below voices before adding, so this capacity suffices and playing
        // causes no reallocation.
        s.playing.reserve(static_cast<std::size_t>(s.voices));
        // Replaces an entry of the same name and leaves other names alone, so several tables can
        // be loaded one after another.
        m_sounds[name] = std::move(s);
    }
    return true;
}

// Asks the mixer which handles are still active and drops the rest. The remaining order is kept,
// so the front stays the oldest.
void DesktopAudioPlayer::Prune(Sound& s) {
    std::erase_if(s.playing, [this](const Sound::Instance& i) { return !m_mixer.IsActive(i.handle); });
}

void DesktopAudioPlayer::Start(const std::string& name, const engine::Transform* at) {
    auto it = m_sounds.find(name);
    if (it == m_sounds.end()) {
        // insert reports true only the first time, so a name requested every frame is logged once.
        if (m_reportedUnknown.insert(name).second) engine::Log::Debug("audio: no sound named '" + name + "'");
        return;
    }
    Sound& s = it->second;
    Prune(s);
    // Makes room for one more voice: with voices = 2 and two playing, the front one is stopped,
    // one remains, and the new one makes two again.
    while (static_cast<int>(s.playing.size()) >= s.voices) {
        m_mixer.Stop(s.playing.front().handle);
        s.playing.erase(s.playing.begin());
    }
    // Draw only where there is a choice, so a fixed sound leaves the shared sequence alone.
    const int variation = s.clips.size() > 1 ? engine::Random::Range(0, static_cast<int>(s.clips.size())) : 0;
    // Drawn after the variation; swapping the two draws would change what a given random sequence
    // sounds like.
    const float pitch = s.pitchMin < s.pitchMax ? engine::Random::Range(s.pitchMin, s.pitchMax) : s.pitchMin;
    engine::VoiceParams p;
    p.volume = s.volume * m_master;
    p.pitch = pitch;
    const engine::VoiceHandle h = m_mixer.Play(s.clips[static_cast<std::size_t>(variation)], p);
    if (!h.valid()) return;
    s.playing.push_back({h, pitch});
    Started started;
    // Started::name is a string_view, so it must point at the map's key; the caller's string may
    // be gone by the time it is read.
    started.name = it->first;
    started.variation = variation;
    started.pitch = pitch;
    started.positioned = at != nullptr;
    // The position goes into the record only; the voice parameters above carry just volume and
    // pitch.
    if (at) started.position = at->position();
    m_last = started;
    engine::Trace::Emit("sound", name);
}

void DesktopAudioPlayer::PlaySound(const std::string& name) { Start(name, nullptr); }

void DesktopAudioPlayer::PlaySound(const std::string& name, const engine::Transform* at) { Start(name, at); }

void DesktopAudioPlayer::StopAllOfSound(const std::string& name) {
    auto it = m_sounds.find(name);
    if (it == m_sounds.end()) return;
    for (const auto& i : it->second.playing) m_mixer.Stop(i.handle);
    it->second.playing.clear();
}

void DesktopAudioPlayer::StopPlaylist() {
    // Music plays on AudioSources, never as a playlist of this player: nothing to stop.
}

void DesktopAudioPlayer::SetMasterVolume(float volume) {
    // Infinity and NaN become 0, since clamp would let NaN through; 1.5 becomes 1.
    m_master = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    // Sounds already playing follow the new volume too: muting silences them at once.
    for (auto& [name, s] : m_sounds) {
        Prune(s);
        for (const auto& i : s.playing) {
            engine::VoiceParams p;
            p.volume = s.volume * m_master;
            // p starts from defaults, so the pitch drawn at the start is sent again; otherwise a
            // voice begun at 1.04 would be given the default pitch.
            p.pitch = i.pitch;
            m_mixer.SetParams(i.handle, p);
        }
    }
}

int DesktopAudioPlayer::PlayingCount(const std::string& name) {
    auto it = m_sounds.find(name);
    if (it == m_sounds.end()) return 0;
    Prune(it->second);
    return static_cast<int>(it->second.playing.size());
}
