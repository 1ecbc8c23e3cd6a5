#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameService.h"
#include "platform/storage/SqliteDb.h"

// The desktop game service: one local account whose achievements live in "gameservice.db" of
// the data dir. Sign-in completes signInDelay seconds of unscaled time after it was asked for,
// counted by Poll. A corrupt file is moved aside with a log line and the service starts empty;
// when the data dir cannot be written it keeps working in memory for this session.
class DesktopGameService : public IGameService {
public:
    static constexpr const char* fileName = "gameservice.db";
    static constexpr const char* localUserName = "Local Player";
    using Printer = std::function<void(std::string_view line)>;
    using ViewHandler = std::function<void(const std::vector<GameServiceAchievement>& achievements)>;

    // print receives the achievements view as lines when no view handler is set (stdout by default).
    explicit DesktopGameService(const std::filesystem::path& dataDir, float signInDelay = 1.0f, Printer print = nullptr);

    void Authenticate(Completion done = nullptr) override;
    void SignOut() override;
    bool IsAuthenticated() const override { return m_signedIn; }
    bool IsAuthenticating() const override { return m_signingIn; }
    bool HasLocalUser() const override { return true; }
    std::string LocalUserName() const override { return localUserName; }
    void ReportProgress(const std::string& id, double percent, Completion done = nullptr) override;
    void ShowAchievementsUI() override;
    std::vector<GameServiceAchievement> Achievements() const override;
    void Poll(float unscaledDeltaTime) override;

    // The game's own view takes over from the printed list once installed.
    void SetViewHandler(ViewHandler handler) { m_view = std::move(handler); }
    const std::filesystem::path& FilePath() const { return m_path; }

private:
    struct PendingReport {
        std::string id;
        double percent;
        Completion done;
    };
    void LoadAll();
    bool Store(const GameServiceAchievement& a);
    void Apply(const std::string& id, double percent, Completion done);
    void Later(Completion done, bool ok);

    std::filesystem::path m_path;
    storage::Database m_db;
    Printer m_print;
    ViewHandler m_view;
    float m_signInDelay;
    double m_signInLeft = 0;
    bool m_signingIn = false;
    bool m_signedIn = false;
    std::vector<Completion> m_signInWaiters;
    std::vector<PendingReport> m_queued;
    std::vector<std::pair<Completion, bool>> m_callbacks;
    std::map<std::string, GameServiceAchievement> m_achievements;
};
