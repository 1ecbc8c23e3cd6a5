#pragma once
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "game/frame/Manager.h"

// Sign-in on the platform's game service, the achievement list with its progress, the counters
// behind the counting achievements, banners for reached achievements and the reports to the
// service while the player is signed in.
class GameServiceManager : public Manager {
public:
    static inline GameServiceManager* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    ~GameServiceManager() override { if (Instance == this) Instance = nullptr; }

    static constexpr const char* checkpointsUsedKey = "achievements_checkpointsUsed";
    static constexpr const char* shieldsUsedKey = "achievements_shieldsUsed";
    static constexpr const char* deathsKey = "achievements_deaths";
    static constexpr const char* iconFolder = "UI/Achievements/";
    // Followed by the id: set once a level or perfect-run achievement is reached, so its banner
    // shows once for the player, not once per session.
    static constexpr const char* unlockedKeyPrefix = "achievements_unlocked_";

    enum class AchievementType : int { CompleteLevel = 0, PerfectLevel = 1, UseShield = 2, UseCheckpoint = 3, Die = 4 };

    // One authored achievement; isUnlocked and progress belong to this app session only.
    struct Achievement {
        std::string id;           // also the term of its title
        std::string description;  // term of its description; may hold "<DATA>"
        std::string iosId;        // the id reported to the game service
        int achievementAmount = 0;
        AchievementType achievementType = AchievementType::CompleteLevel;
        bool isUnlocked = false;
        double progress = 0;      // 0..1
    };

    struct AchievementData {
        int shieldsUsed = 0;
        int checkpointsUsed = 0;
        int deaths = 0;
    };

    // What the banner shows when an achievement is reached.
    struct Banner {
        std::string title;
        std::string description;
        std::string iconPath;
    };

    // One row of the game's achievements view.
    struct ViewEntry {
        std::string id;
        std::string title;
        std::string description;
        std::string iconPath;
        double progress = 0;  // 0..1, the larger of this session's and the service's
        bool isUnlocked = false;
    };

    std::vector<Achievement> achievements;
    AchievementData achievementData;

    // Raised once per reached achievement when the player is to be told; the banner listens.
    engine::Event<Banner> AchievementReached;
    // Raised by ShowAchievements; the game's view listens and reads GetAchievementsView.
    engine::Event<> AchievementsViewRequested;

    void Initialize() override;
    void Startup() override;

    // Asks the game service to sign the local player in. Once it succeeds, the progress this
    // session reached while signed out is reported too.
    void Login();
    void Logout();
    void IncreaseProgress(AchievementType type, int amount, bool notifyPlayer);
    void CompleteAchievement(const std::string& achievementId, bool notifyPlayer);
    void ShowAchievements();
    void LoadProgress(bool reload);
    void CheckAchievementsOfType(AchievementType type, int amountCollected, bool notifyPlayer);
    void ReportProgress(Achievement& achievement, double progress, bool notifyPlayer);

    // The authored list in order with titles and descriptions in the current language.
    std::vector<ViewEntry> GetAchievementsView() const;
    // The stored count behind a counting type; 0 for the level types.
    int GetProgress(AchievementType type) const;

    // "ACHIEVEMENT_LEVEL" / "ACHIEVEMENT_PERFECTRUN" and the 1-based number of a catalogue index.
    static std::string LevelAchievementId(int levelIndex) { return "ACHIEVEMENT_LEVEL" + std::to_string(levelIndex + 1); }
    static std::string PerfectRunAchievementId(int levelIndex) {
        return "ACHIEVEMENT_PERFECTRUN" + std::to_string(levelIndex + 1);
    }
    // "UI/Achievements/" and the upper-case name of the type.
    static std::string IconPath(AchievementType type);


private:
    static bool IsKeptWhenUnlocked(AchievementType type);
    void KeepUnlocked(const Achievement& achievement);
    void LoadUnlockedLevelAchievements();
    void SendToService(const Achievement& achievement) const;
    void ReportAllToService() const;
};

const char* AchievementTypeName(GameServiceManager::AchievementType type);
