#pragma once
#include "game/frame/Manager.h"

// Menu songs per catalogue level. Minimal for now: it records and traces what it is asked to
// play; the two sources and their cross-fades arrive with the sound task.
class MenuMusic : public Manager {
public:
    static inline MenuMusic* Instance = nullptr;

    int currentSong = -1;       // level index of the song asked for last, -1 before any
    bool followState = false;   // the last switch was to the carousel's last page
    bool fading = false;        // a fade-out was asked for since the last switch
    bool stopAfterFade = false;

    void Initialize() override { Instance = this; }

    void SwitchSong(int levelIndex, bool followState);
    // Does nothing before any song was asked for.
    void FadeToVolume(float from, float to, float duration, bool stopAfterFade);
    bool musicMuted() const { return m_musicMuted; }
    void SetMuted(bool muted);

    const char* TypeName() const override { return "MenuMusic"; }

private:
    bool m_musicMuted = false;
};
