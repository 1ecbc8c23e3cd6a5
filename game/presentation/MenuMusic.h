#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "game/frame/Manager.h"

namespace engine {
class AudioClip;
class AudioSource;
} // namespace engine

// One looping menu song per catalogue level on two audio sources: a switch starts the new
// song on the idle source and cross-fades over 0.5 s; a fade-out lowers both and can unload
// the songs. Fades run on unscaled time, so they go on while the game is paused.
class MenuMusic : public Manager {
public:
    static inline MenuMusic* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    ~MenuMusic() override { if (Instance == this) Instance = nullptr; }
    static constexpr float kCrossFade = 0.5f;

    struct MusicSource {
        engine::Ref<engine::AudioSource> source;
        std::shared_ptr<engine::AudioClip> loadedSong;
        float fromVolume = 1; // kept from FadeToVolume, not read
    };

    MusicSource source1, source2;
    bool stopPlaylist = false;
    bool fade = false; // a fade-out (true) or a cross-fade (false) is running
    float fadeTarget = 0;
    MusicSource* activeSource = nullptr;
    MusicSource* nonActiveSource = nullptr;
    std::vector<std::string> songs; // song name per catalogue level
    float fadeTimer = 0;

    int currentSong = -1;     // level index of the last switch, -1 before any
    bool followState = false; // the last switch was to the follow page

    void Initialize() override;
    void Startup() override;
    void Tick() override;

    void SwitchSong(int levelIndex, bool followState);
    // Does nothing while neither source holds a song.
    void FadeToVolume(float from, float to, float duration, bool stopAfterFade);

    bool musicMuted() const { return m_musicMuted; }
    void musicMuted(bool value);
    void SetMuted(bool muted) { musicMuted(muted); }

    // The resource path a song name is loaded from.
    static std::string SongPath(const std::string& song) { return "Sound/Music/" + song; }


private:
    void Release(MusicSource& s, const MusicSource& other);
    bool m_musicMuted = false;
};
