#pragma once
#include "game/frame/Manager.h"

// Turns the player's travel into beats. Minimal for now (Instance only): the beat clock
// arrives with the run-core task.
class BeatManager : public Manager {
public:
    static inline BeatManager* Instance = nullptr;

    void Initialize() override { Instance = this; }

    const char* TypeName() const override { return "BeatManager"; }
};
