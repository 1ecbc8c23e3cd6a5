#pragma once
#include <array>

#include "game/frame/Manager.h"

// Sign-in and achievements on the platform's game service. Minimal for now: it counts the
// progress of each achievement type; reporting to the service arrives with the services task.
class GameServiceManager : public Manager {
public:
    static inline GameServiceManager* Instance = nullptr;

    enum class AchievementType : int { CompleteLevel = 0, PerfectLevel = 1, UseShield = 2, UseCheckpoint = 3, Die = 4 };

    void Initialize() override { Instance = this; }

    void IncreaseProgress(AchievementType type, int amount, bool notifyPlayer);
    // Progress counted this session for the type.
    int GetProgress(AchievementType type) const { return m_progress[static_cast<std::size_t>(type)]; }

    const char* TypeName() const override { return "GameServiceManager"; }

private:
    std::array<int, 5> m_progress{};
};

const char* AchievementTypeName(GameServiceManager::AchievementType type);
