#pragma once
#include <map>
#include <string>
#include <variant>

// One value of an event's data: a flag, a whole number, a number or a short text.
using AnalyticsValue = std::variant<bool, long long, double, std::string>;
// An event's data, by parameter name.
using AnalyticsData = std::map<std::string, AnalyticsValue>;

// The usage-statistics service. Every call runs on the main loop and never throws; a refused
// event is logged and dropped. Events are small: a name of up to 40 letters, digits or "_",
// and at most 25 parameters. Never for personal data or per-frame happenings.
class IAnalytics {
public:
    static constexpr std::size_t maxNameBytes = 40;
    static constexpr std::size_t maxParameters = 25;

    virtual ~IAnalytics() = default;

    // Records one named event with its data.
    virtual void LogEvent(const std::string& name, const AnalyticsData& data = {}) = 0;

    // "level_start" with "level" (1-based number) and "level_name".
    void LevelStart(int levelNumber, const std::string& levelName) {
        LogEvent("level_start", LevelData(levelNumber, levelName, {}));
    }
    // "level_fail" with the level's number and name plus data (for example "percentage").
    void LevelFail(int levelNumber, const std::string& levelName, const AnalyticsData& data = {}) {
        LogEvent("level_fail", LevelData(levelNumber, levelName, data));
    }
    // "level_complete" with the level's number and name plus data (for example "shieldsSpent").
    void LevelComplete(int levelNumber, const std::string& levelName, const AnalyticsData& data = {}) {
        LogEvent("level_complete", LevelData(levelNumber, levelName, data));
    }
    // "achievement_unlocked" with "achievement_id".
    void AchievementUnlocked(const std::string& achievementId) {
        LogEvent("achievement_unlocked", {{"achievement_id", achievementId}});
    }
    // "share" with "content_type" (for example "image") and "result" (the share sheet's answer).
    void Share(const std::string& contentType, const std::string& result) {
        LogEvent("share", {{"content_type", contentType}, {"result", result}});
    }

private:
    static AnalyticsData LevelData(int levelNumber, const std::string& levelName, const AnalyticsData& extra) {
        AnalyticsData d = extra;
        d["level"] = static_cast<long long>(levelNumber);
        d["level_name"] = levelName;
        return d;
    }
};
