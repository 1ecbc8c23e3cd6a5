#pragma once
#include <functional>
#include <string>
#include <vector>

// One achievement as the game service holds it: the data its achievements view shows.
struct GameServiceAchievement {
    std::string id;        // the service's id (the game's iosId)
    double percent = 0;    // 0..100, the highest reported
    bool unlocked = false; // reached 100 at some report
};

// The platform's game service: the local player's sign-in, achievement reports and the
// achievements view. Every call runs on the main loop and never throws; failures are logged
// inside. Callbacks run on the main loop too, from Poll, never from inside the call that
// started them.
class IGameService {
public:
    using Completion = std::function<void(bool success)>;

    virtual ~IGameService() = default;

    // Starts signing the local player in; the outcome arrives later through done (may be empty).
    // A second request while one is pending joins it.
    virtual void Authenticate(Completion done = nullptr) = 0;
    // Signs the local player out at once; a pending sign-in is dropped (its done gets false).
    virtual void SignOut() = 0;
    // Whether the local player is signed in now.
    virtual bool IsAuthenticated() const = 0;
    // Whether a sign-in was started and has not finished yet.
    virtual bool IsAuthenticating() const = 0;
    // Whether the device has a local player account at all (signed in or not).
    virtual bool HasLocalUser() const = 0;
    // Display name of the local player; empty when there is none.
    virtual std::string LocalUserName() const = 0;

    // Reports progress (0..100, clamped) of the achievement with the service's id. Progress
    // never goes down. While a sign-in is pending the report waits for it and is sent when it
    // succeeds; with nobody signed in it is refused (done gets false).
    virtual void ReportProgress(const std::string& id, double percent, Completion done = nullptr) = 0;
    // Opens the service's achievements view.
    virtual void ShowAchievementsUI() = 0;
    // The signed-in player's achievements, by id; empty while nobody is signed in.
    virtual std::vector<GameServiceAchievement> Achievements() const = 0;

    // Advances pending work by the frame's unscaled time. Called by the app loop only.
    virtual void Poll(float unscaledDeltaTime) = 0;
};
