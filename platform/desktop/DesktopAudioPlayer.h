#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Vector3.h"
#include "platform/AudioPlayer.h"

// Named sounds on the engine mixer, configured by a JSON table (assets/audio/sounds.json):
//
//   { "sfx_jump": { "clips": ["Sound/Sfx/sfx_jump_1", "Sound/Sfx/sfx_jump_2"],
//                   "volume": 0.7, "pitch": [0.96, 1.04], "voices": 2 }, ... }
//
// clips are resource paths (one per variation), volume 0..1 (default 1), pitch a range the
// played pitch is drawn from (default [1, 1]), voices how many may sound at once (default 4;
// the oldest gives way). Variations and pitches come from the engine's shared Random, so a run
// sounds the same every time. Music plays on AudioSources, so this player runs no playlist.
class DesktopAudioPlayer final : public IAudioPlayer {
public:
    using ClipSource = std::function<std::shared_ptr<const engine::AudioClip>(const std::string& resourcePath)>;

    // `clips` loads a clip by resource path; by default through engine::Resources.
    explicit DesktopAudioPlayer(engine::AudioMixer* mixer = nullptr, ClipSource clips = {});
    ~DesktopAudioPlayer() override;

    // Reads the table and loads its clips. Each problem is logged once with the file, the sound
    // and what is wrong; a bad field falls back to its default, a sound without a playable clip
    // is left out. False when the file cannot be read or is not a JSON object.
    bool LoadTable(const std::string& path);
    bool LoadTableText(const std::string& text, const std::string& sourceName);
    static std::string DefaultTablePath();

    void PlaySound(const std::string& name) override;
    void PlaySound(const std::string& name, const engine::Transform* at) override;
    void StopAllOfSound(const std::string& name) override;
    void StopPlaylist() override;
    void SetMasterVolume(float volume) override;
    float GetMasterVolume() const override { return m_master; }

    bool HasSound(const std::string& name) const { return m_sounds.count(name) != 0; }
    // Instances of the name still sounding.
    int PlayingCount(const std::string& name);

    // What the last started sound was, for tests and diagnostics.
    struct Started {
        std::string_view name; // the table's own copy of the name
        int variation = 0;     // index into the sound's clips
        float pitch = 1;
        bool positioned = false;
        engine::Vector3 position;
    };
    const std::optional<Started>& lastStarted() const { return m_last; }

private:
    struct Sound {
        std::vector<std::shared_ptr<const engine::AudioClip>> clips;
        float volume = 1;
        float pitchMin = 1, pitchMax = 1;
        int voices = 4;
        struct Instance {
            engine::VoiceHandle handle;
            float pitch = 1;
        };
        std::vector<Instance> playing; // oldest first
    };
    void Start(const std::string& name, const engine::Transform* at);
    void Prune(Sound& s);

    engine::AudioMixer& m_mixer;
    ClipSource m_clips;
    std::unordered_map<std::string, Sound> m_sounds;
    std::set<std::string> m_reportedUnknown;
    float m_master = 1;
    std::optional<Started> m_last;
};
