#include "game/services/GameServiceManager.h"

#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"

const char* AchievementTypeName(GameServiceManager::AchievementType type) {
    switch (type) {
    case GameServiceManager::AchievementType::CompleteLevel: return "CompleteLevel";
    case GameServiceManager::AchievementType::PerfectLevel: return "PerfectLevel";
    case GameServiceManager::AchievementType::UseShield: return "UseShield";
    case GameServiceManager::AchievementType::UseCheckpoint: return "UseCheckpoint";
    case GameServiceManager::AchievementType::Die: return "Die";
    }
    return "Unknown";
}

void GameServiceManager::IncreaseProgress(AchievementType type, int amount, bool notifyPlayer) {
    const auto i = static_cast<std::size_t>(type);
    if (i >= m_progress.size()) return;
    m_progress[i] += amount;
    engine::Trace::Emit("achievementProgress", AchievementTypeName(type),
                        {{"count", m_progress[i]}, {"notify", notifyPlayer}});
}

ENGINE_COMPONENT(GameServiceManager) { type.Base<Manager>(); }

ENGINE_ENUM(GameServiceManager::AchievementType) {
    type.Value("CompleteLevel", GameServiceManager::AchievementType::CompleteLevel)
        .Value("PerfectLevel", GameServiceManager::AchievementType::PerfectLevel)
        .Value("UseShield", GameServiceManager::AchievementType::UseShield)
        .Value("UseCheckpoint", GameServiceManager::AchievementType::UseCheckpoint)
        .Value("Die", GameServiceManager::AchievementType::Die);
}
