#pragma once
#include "game/frame/Manager.h"

// Pools of reusable effects. Minimal for now (Instance only): the pools arrive with the
// level-content task.
class PoolManager : public Manager {
public:
    static inline PoolManager* Instance = nullptr;

    void Initialize() override { Instance = this; }

    const char* TypeName() const override { return "PoolManager"; }
};
