/*
 * Turns gameplay events into achievement progress, keeps what must outlast the session and passes
 * results to the banner and the platform's game service. A count enters through IncreaseProgress,
 * becomes a fraction of each target in CheckAchievementsOfType and ends in ReportProgress, which
 * CompleteAchievement reaches directly with a full 1. Stored progress comes back through
 * LoadProgress, which restores unlocks without telling the player. Startup asks for the sign-in
 * first; when it succeeds, the progress then in the list is sent. The other managers and the
 * platform services may be null, so their use depends on a check here or in the caller.
 */
#include "game/services/GameServiceManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Object.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PlayerStats.h"
#include "platform/Analytics.h"
#include "platform/GameService.h"
#include "platform/Localization.h"
#include "platform/Platform.h"

namespace {

// Adds in 64 bits and clamps to the int range, because overflow of a signed int is undefined:
// 2147483647 + 1 stays 2147483647.
int SaturatingAdd(int a, int b) {
    const std::int64_t s = static_cast<std::int64_t>(a) + b;
    return static_cast<int>(std::clamp<std::int64_t>(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Without a localization service the key itself stands in for the text.
std::string Term(const std::string& key) { return Platform::localization ? Platform::localization->GetTerm(key) : key; }

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as an empty string is found at every
// position.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The service's percentage of a 0..1 progress, in single precision as reported.
float Percent(double progress) { return std::min(static_cast<float>(progress) * 100.0f, 100.0f); }

// The catalogue name of the level whose 1-based number ends the id; empty when there is none.
std::string LevelNameOf(const std::string& id) {
    // Walks back over the trailing digits: for "ACHIEVEMENT_LEVEL12" it stops at 17, the position
    // of the "1". The cast is needed because isdigit is undefined for negative char values.
    std::size_t digits = id.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(id[digits - 1]))) --digits;
    // At most six digits pass, which keeps std::stoi below from throwing on a number too large for
    // int.
    if (digits == id.size() || id.size() - digits > 6 || !GameManager::Instance) return {};
    // "12" gives index 11; "0" gives -1, which the range check below turns into an empty name.
    const int index = std::stoi(id.substr(digits)) - 1;
    const auto& levels = GameManager::Instance->levels;
    return index >= 0 && index < static_cast<int>(levels.size()) ? levels[static_cast<std::size_t>(index)].name : std::string();
}

} // namespace

// The names feed the trace and, in upper case, the icon paths, so changing one here also changes
// which icon is loaded. "Unknown" is reached only by a value outside the enum.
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

std::string GameServiceManager::IconPath(AchievementType type) {
    std::string name = AchievementTypeName(type);
    // UseShield becomes "UI/Achievements/USESHIELD".
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return iconFolder + name;
}

void GameServiceManager::Initialize() { Instance = this; }

void GameServiceManager::Startup() {
    const PlayerStats* stats = GameManager::Instance ? GameManager::Instance->playerStats : nullptr;
    // Signing in is optional: without a GameManager or its stats nobody is signed in here, and the
    // progress is loaded all the same.
    if (stats && stats->autoSignInToGPGS()) Login();
    LoadProgress(false);
}

void GameServiceManager::Login() {
    if (!Platform::gameService) {
        engine::Log::Warning("GameServiceManager: no game service to sign in to");
        return;
    }
    // The service answers on a later frame; this manager may be gone by then.
    engine::Ref<GameServiceManager> self(this);
    Platform::gameService->Authenticate([self](bool ok) {
        // ReportProgress sends nothing while signed out, so the progress gathered until now is
        // caught up here.
        if (ok && self) self->ReportAllToService();
    });
}

void GameServiceManager::Logout() {
    if (Platform::gameService) Platform::gameService->SignOut();
}

// Reads the copies in memory, which LoadProgress fills and IncreaseProgress refreshes; it does not
// ask CloudManager.
int GameServiceManager::GetProgress(AchievementType type) const {
    switch (type) {
    case AchievementType::Die: return achievementData.deaths;
    case AchievementType::UseCheckpoint: return achievementData.checkpointsUsed;
    case AchievementType::UseShield: return achievementData.shieldsUsed;
    default: return 0;
    }
}

void GameServiceManager::IncreaseProgress(AchievementType type, int amount, bool notifyPlayer) {
    // Counts only grow: a negative amount is a broken call, not a refund.
    const int add = std::max(amount, 0);
    // Counter and key are set as a pair, so a non-null counter guarantees a key. Both stay null
    // for the level types, which have no counter.
    int* counter = nullptr;
    const char* key = nullptr;
    switch (type) {
    case AchievementType::Die: counter = &achievementData.deaths; key = deathsKey; break;
    case AchievementType::UseCheckpoint: counter = &achievementData.checkpointsUsed; key = checkpointsUsedKey; break;
    case AchievementType::UseShield: counter = &achievementData.shieldsUsed; key = shieldsUsedKey; break;
    default: break;
    }
    int count = 0;
    if (counter) {
        // Each device counts its own share; the count is the player's total over all of them.
        if (CloudManager::Instance) {
            *counter = CloudManager::Instance->AddToCounter(add, key);
        } else {
            *counter = SaturatingAdd(*counter, add);
            // The count still grows in memory, so achievements can be reached in this session even
            // though the counter is not saved.
            engine::Log::Error(std::string("GameServiceManager: no CloudManager; \"") + key + "\" is not stored");
        }
        count = *counter;
    }
    engine::Trace::Emit("achievementProgress", AchievementTypeName(type), {{"count", count}, {"notify", notifyPlayer}});
    CheckAchievementsOfType(type, count, notifyPlayer);
}

// Several achievements may share one counter with different targets: a count of 10 gives 1 for a
// target of 10 and 0.2 for a target of 50.
void GameServiceManager::CheckAchievementsOfType(AchievementType type, int amountCollected, bool notifyPlayer) {
    for (Achievement& a : achievements) {
        if (a.achievementType != type) continue;
        // The casts avoid integer division, so 5 of 20 gives 0.25 and not 0. A target below 1,
        // such as the default 0, gives 0, which avoids dividing by zero and keeps an entry without
        // a target locked.
        const float progress =
            a.achievementAmount >= 1 ? static_cast<float>(amountCollected) / static_cast<float>(a.achievementAmount) : 0.0f;
        ReportProgress(a, progress, notifyPlayer);
    }
}

// An unknown id changes nothing. Completing an unlocked entry again shows no banner, but its full
// progress is sent again if the player is signed in.
void GameServiceManager::CompleteAchievement(const std::string& achievementId, bool notifyPlayer) {
    for (Achievement& a : achievements)
        if (a.id == achievementId) ReportProgress(a, 1, notifyPlayer);
}

void GameServiceManager::ReportProgress(Achievement& a, double progress, bool notifyPlayer) {
    // Written as a negation so that NaN, which fails every ordered comparison, becomes 0 together
    // with negative values.
    if (!(progress >= 0)) progress = 0;
    if (progress >= 1 && !a.isUnlocked) {
        // Set before the event below, so a listener that reports the same achievement again does
        // not raise a second banner.
        a.isUnlocked = true;
        // Stored before notifyPlayer is looked at, so a silent unlock is kept too.
        KeepUnlocked(a);
        if (notifyPlayer) {
            Banner banner;
            banner.title = Term(a.id);
            banner.iconPath = IconPath(a.achievementType);
            banner.description = Term(a.description);
            std::string data;
            // The level types name the level selected at this moment, so the achievement has to be
            // reported while its level is still selected. The counting types show their target,
            // for example "50".
            if (a.achievementType == AchievementType::CompleteLevel || a.achievementType == AchievementType::PerfectLevel) {
                const GameManager::Level* level = GameManager::Instance ? GameManager::Instance->GetSelectedLevel() : nullptr;
                data = level ? level->name : std::string();
            } else {
                data = std::to_string(a.achievementAmount);
            }
            ReplaceAll(banner.description, "<DATA>", data);
            // Trace, banner and analytics are all tied to notifyPlayer, so unlocks that
            // LoadProgress derives again at each start are not announced or counted as new.
            engine::Trace::Emit("achievementUnlocked", a.id);
            if (AchievementReached.HasSubscribers()) AchievementReached.Invoke(banner);
            if (Platform::analytics) Platform::analytics->AchievementUnlocked(a.id);
        }
        progress = 1;
    }
    // Counts past the target stay a full 1, so the record keeps its 0..1 range.
    a.progress = std::min(progress, 1.0);
    // Signed out, the progress stays in the list until ReportAllToService sends it. It is assigned
    // above first because SendToService reads it from the entry.
    if (!Platform::gameService || !Platform::gameService->IsAuthenticated()) return;
    SendToService(a);
}

// Uses the game service without a null check; both callers make sure that it exists and that the
// player is signed in.
void GameServiceManager::SendToService(const Achievement& a) const {
    if (a.iosId.empty()) {
        engine::Log::Warning("GameServiceManager: achievement \"" + a.id + "\" has no service id; it is not reported");
        return;
    }
    Platform::gameService->ReportProgress(a.iosId, Percent(a.progress));
}

void GameServiceManager::ReportAllToService() const {
    if (!Platform::gameService || !Platform::gameService->IsAuthenticated()) return;
    // Entries still at 0 are skipped, as they have nothing to report.
    for (const Achievement& a : achievements)
        if (a.progress > 0) SendToService(a);
}

void GameServiceManager::LoadProgress(bool /*reload*/) {
    if (CloudManager::Instance) {
        achievementData.checkpointsUsed = CloudManager::Instance->LoadCounter(checkpointsUsedKey);
        achievementData.shieldsUsed = CloudManager::Instance->LoadCounter(shieldsUsedKey);
        achievementData.deaths = CloudManager::Instance->LoadCounter(deathsKey);
        LoadUnlockedLevelAchievements();
    } else {
        engine::Log::Error("GameServiceManager: no CloudManager; achievement counters start from 0");
    }
    // The counting types store no unlocked flag; it is derived from the counters each time. With
    // 60 deaths and a target of 50 the progress is 1.2, which unlocks the entry and is kept as 1.
    CheckAchievementsOfType(AchievementType::UseCheckpoint, achievementData.checkpointsUsed, false);
    CheckAchievementsOfType(AchievementType::UseShield, achievementData.shieldsUsed, false);
    CheckAchievementsOfType(AchievementType::Die, achievementData.deaths, false);
}

// The level types have no counter to derive an unlock from, so they need a stored flag of their
// own.
bool GameServiceManager::IsKeptWhenUnlocked(AchievementType type) {
    return type == AchievementType::CompleteLevel || type == AchievementType::PerfectLevel;
}

void GameServiceManager::KeepUnlocked(const Achievement& a) {
    // An entry without an id is left out, since all such entries would share the bare prefix as
    // their key.
    if (!IsKeptWhenUnlocked(a.achievementType) || a.id.empty() || !CloudManager::Instance) return;
    CloudManager::Instance->Save(true, unlockedKeyPrefix + a.id, true);
}

// Requires a CloudManager, which LoadProgress checks before the call. Entries already unlocked are
// skipped, so loading again is harmless to them.
void GameServiceManager::LoadUnlockedLevelAchievements() {
    const GameManager* gm = GameManager::Instance;
    for (Achievement& a : achievements) {
        if (!IsKeptWhenUnlocked(a.achievementType) || a.id.empty() || a.isUnlocked) continue;
        bool unlocked = CloudManager::Instance->LoadBool(unlockedKeyPrefix + a.id, true);
        // Records from before unlocks were kept: a completed level has had its achievement.
        const std::string prefix = a.achievementType == AchievementType::CompleteLevel ? "ACHIEVEMENT_LEVEL" : "ACHIEVEMENT_PERFECTRUN";
        // "ACHIEVEMENT_PERFECTRUN7" leaves "7" and so index 6. An id with another prefix leaves an
        // empty string, which skips the fallback to the level record.
        const std::string digits = a.id.compare(0, prefix.size(), prefix) == 0 ? a.id.substr(prefix.size()) : std::string();
        if (!unlocked && gm && !digits.empty() && digits.size() <= 6 &&
            std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
            const int index = std::stoi(digits) - 1;
            if (index >= 0 && index < static_cast<int>(gm->levels.size())) {
                const GameManager::Level& level = gm->levels[static_cast<std::size_t>(index)];
                unlocked = a.achievementType == AchievementType::CompleteLevel ? level.rewardRecieved : level.perfectRunCompleted;
                // Writes the missing flag, so the next load finds it without consulting the level
                // record.
                if (unlocked) KeepUnlocked(a);
            }
        }
        if (!unlocked) continue;
        // Set directly and not through ReportProgress, so nothing is announced, stored or sent
        // here; a sign-in that succeeds later reports it.
        a.isUnlocked = true;
        a.progress = 1;
    }
}

void GameServiceManager::ShowAchievements() {
    // Read once before the event, so a listener that comes or goes during the call does not change
    // the choice below.
    const bool drawnByGame = AchievementsViewRequested.HasSubscribers();
    if (drawnByGame) AchievementsViewRequested.Invoke();
    // The game's own view works signed out; the service's needs a signed-in player.
    if (Platform::gameService && (!drawnByGame || Platform::gameService->IsAuthenticated()))
        Platform::gameService->ShowAchievementsUI();
    else if (!Platform::gameService && !drawnByGame)
        engine::Log::Warning("GameServiceManager: no game service to show the achievements");
}

std::vector<GameServiceManager::ViewEntry> GameServiceManager::GetAchievementsView() const {
    std::vector<GameServiceAchievement> remote;
    // Stays empty without a service, and the rows then show local progress alone.
    if (Platform::gameService) remote = Platform::gameService->Achievements();
    std::vector<ViewEntry> out;
    for (const Achievement& a : achievements) {
        ViewEntry e;
        e.id = a.id;
        e.title = Term(a.id);
        e.description = Term(a.description);
        ReplaceAll(e.description, "<DATA>",
                   a.achievementType == AchievementType::CompleteLevel || a.achievementType == AchievementType::PerfectLevel
                       ? LevelNameOf(a.id)
                       : std::to_string(a.achievementAmount));
        e.iconPath = IconPath(a.achievementType);
        e.progress = a.progress;
        e.isUnlocked = a.isUnlocked;
        for (const GameServiceAchievement& r : remote) {
            // The check for an empty id keeps an entry without a service id from matching a
            // service record whose id is empty as well.
            if (r.id != a.iosId || a.iosId.empty()) continue;
            // A local 0.4 and a service value of 55 percent give 0.55. Only the row is raised; the
            // achievement itself keeps its own progress.
            e.progress = std::max(e.progress, std::clamp(r.percent / 100.0, 0.0, 1.0));
            e.isUnlocked = e.isUnlocked || r.unlocked;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The strings repeat those of AchievementTypeName, so a new type has to be added in both places.
ENGINE_ENUM(GameServiceManager::AchievementType) {
    type.Value("CompleteLevel", GameServiceManager::AchievementType::CompleteLevel)
        .Value("PerfectLevel", GameServiceManager::AchievementType::PerfectLevel)
        .Value("UseShield", GameServiceManager::AchievementType::UseShield)
        .Value("UseCheckpoint", GameServiceManager::AchievementType::UseCheckpoint)
        .Value("Die", GameServiceManager::AchievementType::Die);
}

ENGINE_STRUCT_NAMED(GameServiceManager::Achievement, "GameServiceManager.Achievement") {
    using A = GameServiceManager::Achievement;
    // isUnlocked and progress are not registered, because LoadProgress and ReportProgress work
    // them out at run time.
    type.Field("id", &A::id)
        .Field("description", &A::description)
        .Field("iosId", &A::iosId)
        .Field("achievementAmount", &A::achievementAmount)
        .Field("achievementType", &A::achievementType);
}

ENGINE_COMPONENT(GameServiceManager) {
    type.Base<Manager>()
        .Field("achievements", &GameServiceManager::achievements)
        .Method("ShowAchievements", &GameServiceManager::ShowAchievements)
        .Method("Login", &GameServiceManager::Login)
        .Method("Logout", &GameServiceManager::Logout);
}
