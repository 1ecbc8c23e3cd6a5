/*
 * Plays the menu song of the selected level, using two audio sources that swap roles. Startup
 * builds the song names, SwitchSong loads one onto the idle source, and Tick moves the volumes and
 * releases songs that have faded out. Cross-fade and fade-out share fadeTimer, and the fade flag
 * tells Tick which of them is running. Tick must be called regularly, since neither fade advances
 * without it.
 */
#include "game/presentation/MenuMusic.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "game/frame/GameManager.h"

void MenuMusic::Initialize() {
    Instance = this;
    activeSource = &source1;
    nonActiveSource = &source2;
}

void MenuMusic::Startup() {
    Manager::Startup();
    songs.clear();
    if (!GameManager::Instance) return;
    const auto& levels = GameManager::Instance->GetLevels();
    songs.reserve(levels.size());
    // One entry per level, in catalogue order, so a level index is also an index into songs: index
    // 0 gives "Level1_loop". Only a level that is both unavailable and without music gets the
    // placeholder.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const GameManager::Level& l = levels[i];
        songs.push_back(!l.notYetAvailable || l.hasMusic ? "Level" + std::to_string(i + 1) + "_loop"
                                                         : std::string("Level_ComingSoon"));
    }
}

void MenuMusic::musicMuted(bool value) {
    // Kept as well as applied, because SwitchSong sets it again on the source it starts.
    m_musicMuted = value;
    for (MusicSource* s : {&source1, &source2})
        if (engine::AudioSource* a = s->source.get()) a->mute = value;
}

// Clears the source and drops its song; the cached asset stays while the other source plays it.
void MenuMusic::Release(MusicSource& s, const MusicSource& other) {
    if (engine::AudioSource* a = s.source.get()) {
        a->Stop();
        a->clip.reset();
    }
    if (s.loadedSong && s.loadedSong != other.loadedSong) {
        // The path is looked up from the clip, so this must come before loadedSong is reset.
        const std::string path = engine::Resources::PathOf(s.loadedSong.get());
        if (!path.empty()) engine::Resources::Unload(path);
    }
    s.loadedSong.reset();
}

// Swaps the roles first, so the song now playing becomes the one that Tick fades out and releases.
// The follow page and an empty song list use the placeholder song.
void MenuMusic::SwitchSong(int levelIndex, bool follow) {
    // Covers a switch made before Initialize has chosen the roles.
    if (!activeSource) {
        activeSource = &source1;
        nonActiveSource = &source2;
    }
    currentSong = levelIndex;
    followState = follow;
    stopPlaylist = false;
    fadeTimer = kCrossFade;
    if (activeSource == &source1) {
        activeSource = &source2;
        nonActiveSource = &source1;
    } else {
        activeSource = &source1;
        nonActiveSource = &source2;
    }
    std::string path = SongPath("Level_ComingSoon");
    if (!follow && !songs.empty()) {
        const int last = static_cast<int>(songs.size()) - 1;
        // Clamps to the list: with 12 songs, index 15 plays entry 11 and -3 plays entry 0.
        const int i = levelIndex < 0 ? 0 : (levelIndex > last ? last : levelIndex);
        path = SongPath(songs[static_cast<std::size_t>(i)]);
    }
    // A switch during a fade-out turns it back into a cross-fade.
    fade = false;
    MusicSource& s = *activeSource;
    s.loadedSong = engine::Resources::Load<engine::AudioClip>(path);
    engine::Trace::Emit("menuSong", path, {{"level", levelIndex}, {"followState", follow}});
    engine::AudioSource* a = s.source.get();
    if (!a) return;
    a->clip = s.loadedSong;
    // Starts silent; Tick raises the volume from the next step on.
    a->volume = 0;
    a->mute = m_musicMuted;
    a->Play();
}

// Only sets the fade up; Tick carries it out on both sources. A later SwitchSong cancels it by
// clearing fade and stopPlaylist.
void MenuMusic::FadeToVolume(float from, float to, float duration, bool stopAfterFade) {
    if (!source1.loadedSong && !source2.loadedSong) return;
    fade = true;
    stopPlaylist = stopAfterFade;
    fadeTarget = to;
    fadeTimer = duration;
    source1.fromVolume = source2.fromVolume = from;
}

void MenuMusic::Tick() {
    if (!(fadeTimer > 0) || !activeSource) return;
    fadeTimer -= engine::Time::unscaledDeltaTime;
    // Progress from the time left: 0.5 s gives 0, 0.25 s gives 0.5 and 0 s gives 1.
    const float t = engine::Mathf::InverseLerp(kCrossFade, 0, fadeTimer);
    engine::AudioSource* active = activeSource->source.get();
    engine::AudioSource* other = nonActiveSource->source.get();
    if (!fade) {
        if (active) active->volume = t;
        if (other) other->volume = 1 - t;
        if (fadeTimer <= 0) Release(*nonActiveSource, *activeSource);
        return;
    }
    // With a target of 0 this is 1 - t, so a quarter of the way through both sources are at 0.75.
    const float v = engine::Mathf::InverseLerp(1, fadeTarget, t);
    if (active) active->volume = v;
    if (other) other->volume = v;
    if (fadeTimer > 0) return;
    fade = false;
    if (!stopPlaylist) return;
    for (MusicSource* s : {&source1, &source2})
        if (s->loadedSong) Release(*s, MusicSource{});
}

ENGINE_STRUCT_NAMED(MenuMusic::MusicSource, "MenuMusic.MusicSource") {
    type.Field("source", &MenuMusic::MusicSource::source);
}
ENGINE_COMPONENT(MenuMusic) {
    type.Base<Manager>()
        .Field("source1", &MenuMusic::source1)
        .Field("source2", &MenuMusic::source2);
}
