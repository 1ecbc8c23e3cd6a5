#include "game/presentation/MenuMusic.h"

#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"

void MenuMusic::SwitchSong(int levelIndex, bool follow) {
    currentSong = levelIndex;
    followState = follow;
    fading = false;
    engine::Trace::Emit("menuSong", std::to_string(levelIndex), {{"followState", follow}});
}

void MenuMusic::FadeToVolume(float from, float to, float duration, bool stopAfter) {
    if (currentSong < 0) return;
    fading = true;
    stopAfterFade = stopAfter;
    engine::Trace::Emit("menuSongFade", std::to_string(currentSong),
                        {{"from", from}, {"to", to}, {"duration", duration}, {"stopAfterFade", stopAfter}});
}

void MenuMusic::SetMuted(bool muted) { m_musicMuted = muted; }

ENGINE_COMPONENT(MenuMusic) { type.Base<Manager>(); }
