#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/GameService.h"

// An in-memory game service for tests. A sign-in finishes on the first Poll after
// `signInDelay` seconds of polled time, with `signInSucceeds`; every call is recorded. Unlike a
// real service it answers reports inside the call, which keeps tests short.
class FakeGameService : public IGameService {
public:
    struct Report {
        std::string id;
        double percent;
    };
    float signInDelay = 0;
    bool signInSucceeds = true;
    int authenticateCalls = 0;
    int signOutCalls = 0;
    int viewShows = 0;
    std::vector<Report> reports; // reports that reached the service, in order
    std::map<std::string, GameServiceAchievement> achievements;

    void Authenticate(Completion done = nullptr) override;
    void SignOut() override;
    bool IsAuthenticated() const override { return m_signedIn; }
    bool IsAuthenticating() const override { return m_signingIn; }
    bool HasLocalUser() const override { return true; }
    std::string LocalUserName() const override { return "Test Player"; }
    void ReportProgress(const std::string& id, double percent, Completion done = nullptr) override;
    void ShowAchievementsUI() override { ++viewShows; }
    std::vector<GameServiceAchievement> Achievements() const override;
    void Poll(float unscaledDeltaTime) override;

    // Signs in at once, without a pending phase.
    void SignInNow() {
        m_signingIn = false;
        m_signedIn = true;
    }

private:
    bool m_signingIn = false;
    bool m_signedIn = false;
    float m_left = 0;
    std::vector<Completion> m_waiters;
    std::vector<std::pair<Report, Completion>> m_queued;
};
