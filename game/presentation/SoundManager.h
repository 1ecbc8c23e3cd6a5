#pragma once
#include "game/frame/Manager.h"

// Beat-grid sound effects. Minimal for now (Instance only): the queue and grid arrive with
// the sound task.
class SoundManager : public Manager {
public:
    static inline SoundManager* Instance = nullptr;

    void Initialize() override { Instance = this; }

    const char* TypeName() const override { return "SoundManager"; }
};
