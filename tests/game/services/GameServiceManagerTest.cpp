/*
 * Tests how GameServiceManager turns game events into achievement progress, banners, analytics
 * events and reports to the platform's game service. The fixture puts fakes behind Platform and
 * builds the managers; a test then fills gsm->achievements and the stores and calls Start, which
 * derives the first progress from what is stored. After that, IncreaseProgress moves counted
 * achievements and CompleteAchievement unlocks a level achievement by its id. Banners are gathered
 * from the AchievementReached event, reports from the fake service.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/services/GameServiceManager.h"
#include "platform/fake/FakeAnalytics.h"
#include "platform/fake/FakeGameService.h"

namespace {

using Type = GameServiceManager::AchievementType;
using Achievement = GameServiceManager::Achievement;

// Builds an achievement whose service id is "svc." plus its id, which is the name the tests look
// for in the reports.
Achievement Make(const std::string& id, Type type, int amount, const std::string& description = "DESC") {
    Achievement a;
    a.id = id;
    a.description = description;
    a.iosId = "svc." + id;
    a.achievementAmount = amount;
    a.achievementType = type;
    return a;
}

class GameServiceManagerTest : public PersistenceFixture {
protected:
    FakeGameService service;
    FakeAnalytics analytics;
    GameManager* gm = nullptr;
    GameServiceManager* gsm = nullptr;
    // The banners in the order they were raised.
    std::vector<GameServiceManager::Banner> banners;

    void SetUp() override {
        PersistenceFixture::SetUp();
        Platform::gameService = &service;
        Platform::analytics = &analytics;
        // The cloud is ready before any other manager exists, as the stored counts are read
        // through it at start-up.
        engine::GameObject::Create("Cloud")->AddComponent<CloudManager>()->Initialize();
        auto* go = engine::GameObject::Create("Game");
        go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        gm->levels.resize(3);
        // The level ids run from LEVEL1 to LEVEL3 and double as localization terms, which is how
        // LEVEL3 becomes "Bass Canyon".
        for (int i = 0; i < 3; ++i) gm->levels[i].levelId = "LEVEL" + std::to_string(i + 1);
        // RUNS_DESC holds <DATA> twice, so replacing just the first one would be noticed.
        localization.tables["en"] = {{"LEVEL3", "Bass Canyon"},
                                     {"ACHIEVEMENT_LEVEL3", "Cleared: Level 3"},
                                     {"LEVEL_DESC", "Complete <DATA>."},
                                     {"RUNS_DESC", "Finish <DATA> runs, <DATA> in all."}};
        gsm = engine::GameObject::Create("Services")->AddComponent<GameServiceManager>();
        // Subscribed before Start, so a banner raised wrongly during start-up is caught as well.
        gsm->AchievementReached.Subscribe([this](GameServiceManager::Banner b) { banners.push_back(b); });
    }
    // Platform lets go of the fakes and the scene is emptied before the base fixture takes down
    // its own part.
    void TearDown() override {
        Platform::gameService = nullptr;
        Platform::analytics = nullptr;
        engine::SceneRuntime::Reset();
        PersistenceFixture::TearDown();
    }
    // Two rounds, with the game manager first in both: every Initialize is done before the first
    // Startup, so Startup can rely on the other manager being ready. Called by the tests once
    // their data is in place.
    void Start() {
        gm->Initialize();
        gsm->Initialize();
        gm->Startup();
        gsm->Startup();
    }
    // The percentages sent for one service id, in order of sending; reports for other ids are
    // skipped.
    std::vector<double> ReportedPercents(const std::string& serviceId) const {
        std::vector<double> out;
        for (const auto& r : service.reports)
            if (r.id == serviceId) out.push_back(r.percent);
        return out;
    }
};

// ---- counting achievements, one run end at a time

struct CountCase {
    const char* name;
    Type type;
    // The name under which the count is kept, both locally and in the cloud.
    const char* key;
    int stored;   // count already in the store
    int target;
    int events;   // IncreaseProgress calls of 1
    // The share of the target reached after all events, from 0 to 1.
    double progress;
    bool unlocked;
    int bannerCount;
    std::vector<double> percents; // reports to the service (signed in), LoadProgress first
};

// With 49 of 50 stored, the load reports 98, the first event 100 and the second 100 again, as 51
// of 50 is capped. While signed in, the load reports even a progress of 0. A target already met at
// start-up unlocks without a banner, and a target of 0 stays at progress 0 instead of dividing by
// it.
const CountCase kCounts[] = {
    {"DieFortyNinthToFiftieth", Type::Die, "achievements_deaths", 49, 50, 2, 1.0, true, 1, {98, 100, 100}},
    {"CheckpointHalfway", Type::UseCheckpoint, "achievements_checkpointsUsed", 3, 10, 2, 0.5, false, 0, {30, 40, 50}},
    {"ShieldFromNothing", Type::UseShield, "achievements_shieldsUsed", 0, 3, 3, 1.0, true, 1, {0, 100.0f / 3, 200.0f / 3, 100}},
    {"TargetMetAtStartupIsSilent", Type::Die, "achievements_deaths", 60, 50, 1, 1.0, true, 0, {100, 100}},
    {"ZeroTargetNeverProgresses", Type::UseShield, "achievements_shieldsUsed", 5, 0, 1, 0.0, false, 0, {0, 0}},
};

// WithParamInterface is used because the base fixture already is a GoogleTest fixture;
// TestWithParam would bring in a second one.
class CountingAchievementTest : public GameServiceManagerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountingAchievementTest, ProgressUnlocksBannersAndReports) {
    const CountCase& c = GetParam();
    // The earlier count lies in the cloud only, so Start has to fetch it from there.
    cloud.RemoteSet(c.key, static_cast<long long>(c.stored));
    gsm->achievements = {Make("A", c.type, c.target, "RUNS_DESC")};
    // Signed in before Start, so the report made while loading is the first of the expected
    // percentages.
    service.SignInNow();
    Start();
    for (int i = 0; i < c.events; ++i) gsm->IncreaseProgress(c.type, 1, true);
    const Achievement& a = gsm->achievements[0];
    EXPECT_FLOAT_EQ(static_cast<float>(a.progress), static_cast<float>(c.progress));
    EXPECT_EQ(a.isUnlocked, c.unlocked);
    // An ASSERT, since the first banner is read right below.
    ASSERT_EQ(static_cast<int>(banners.size()), c.bannerCount);
    if (c.bannerCount) {
        // <DATA> stands for the target, not for the count reached: "Finish 50 runs, 50 in all."
        // even though the count ends at 51.
        EXPECT_EQ(banners[0].description, "Finish " + std::to_string(c.target) + " runs, " + std::to_string(c.target) + " in all.");
        // Among the rows with a banner there are just Die and UseShield. A row that unlocks
        // another type needs its own icon name here.
        EXPECT_EQ(banners[0].iconPath, "UI/Achievements/" + std::string(c.type == Type::Die ? "DIE" : "USESHIELD"));
        EXPECT_EQ(analytics.Named("achievement_unlocked").size(), 1u);
    }
    const std::vector<double> got = ReportedPercents("svc.A");
    ASSERT_EQ(got.size(), c.percents.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.percents[i], 1e-4) << i;
    // The count runs on past the target, 49 + 2 = 51 of 50, and memory, local store and cloud must
    // agree on it.
    EXPECT_EQ(gsm->GetProgress(c.type), c.stored + c.events);
    EXPECT_EQ(LocalTotal(c.key), c.stored + c.events);
    EXPECT_EQ(CloudTotal(c.key), c.stored + c.events);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountingAchievementTest, ::testing::ValuesIn(kCounts),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(GameServiceManagerTest, EachEventTypeDrivesOnlyItsOwnAchievements) {
    gsm->achievements = {Make("D", Type::Die, 2), Make("S", Type::UseShield, 2), Make("C", Type::UseCheckpoint, 2),
                         Make("L", Type::CompleteLevel, 1)};
    Start();
    // One of two gives 0.5 for the shield achievement, while the other counted types stay at 0.
    gsm->IncreaseProgress(Type::UseShield, 1, true);
    EXPECT_EQ(gsm->achievements[0].progress, 0);
    EXPECT_DOUBLE_EQ(gsm->achievements[1].progress, 0.5);
    EXPECT_EQ(gsm->achievements[2].progress, 0);
    // The amount of 5 would be more than enough for the target of 1, so a level type that did
    // count would unlock here.
    gsm->IncreaseProgress(Type::CompleteLevel, 5, true); // level types count nothing
    EXPECT_EQ(gsm->achievements[3].progress, 0);
    EXPECT_FALSE(gsm->achievements[3].isUnlocked);
    gsm->IncreaseProgress(Type::Die, -4, true); // a broken amount never lowers a count
    EXPECT_EQ(gsm->GetProgress(Type::Die), 0);
}

// What was counted before shares is the starting share; every device's share adds to it.
TEST_F(GameServiceManagerTest, CountersAddUpAcrossDevices) {
    // The older counts are 3 on this device and 70 in the cloud. The larger is taken as the start,
    // not the sum: the count is 70, not 73.
    prefs.values["achievements_deaths"] = 3;
    cloud.RemoteSet("achievements_deaths", 70ll);
    gsm->achievements = {Make("D", Type::Die, 100)};
    Start();
    EXPECT_EQ(gsm->GetProgress(Type::Die), 70);
    gsm->IncreaseProgress(Type::Die, 1, true);
    EXPECT_EQ(gsm->GetProgress(Type::Die), 71);
    EXPECT_EQ(CloudTotal("achievements_deaths"), 71);
    // Another device counted 20 meanwhile: the two are added, never the larger kept.
    cloud.RemoteSet("achievements_deaths@otherdevice", 20.0);
    // The increase also picks up the other device's share: 71 + 1 + 20 = 92.
    gsm->IncreaseProgress(Type::Die, 1, true);
    EXPECT_EQ(gsm->GetProgress(Type::Die), 92);
    EXPECT_EQ(CloudTotal("achievements_deaths"), 92);
}

// A level achievement reached once shows its banner and sends its event once for the player,
// not again in each later session.
TEST_F(GameServiceManagerTest, LevelAchievementsStayUnlockedAcrossSessions) {
    // Kept apart from the manager's own copies, which become unlocked below. The later sessions
    // must start from locked ones, so that an unlock can come only from the stores.
    const auto list = {Make("ACHIEVEMENT_LEVEL1", Type::CompleteLevel, 1), Make("ACHIEVEMENT_PERFECTRUN1", Type::PerfectLevel, 1)};
    gsm->achievements = list;
    Start();
    gm->SelectLevel(&gm->levels[0], false);
    gsm->CompleteAchievement("ACHIEVEMENT_LEVEL1", true);
    gsm->CompleteAchievement("ACHIEVEMENT_PERFECTRUN1", true);
    ASSERT_EQ(banners.size(), 2u);

    // The next session, on this device and on another one of the player.
    for (bool otherDevice : {false, true}) {
        // Empty preferences play the other device, where the cloud alone can tell of the unlock.
        FakePrefs otherPrefs;
        if (otherDevice) Platform::prefs = &otherPrefs;
        // The first session's objects still exist, so their slots are freed before a second set of
        // managers is made.
        ClearManagerSlots();
        engine::GameObject::Create("Cloud2")->AddComponent<CloudManager>()->Initialize();
        auto* go = engine::GameObject::Create("Game2");
        go->AddComponent<PlayerStats>();
        auto* gm2 = go->AddComponent<GameManager>();
        gm2->levels = gm->levels;
        auto* gsm2 = engine::GameObject::Create("Services2")->AddComponent<GameServiceManager>();
        gsm2->achievements = list;
        std::vector<GameServiceManager::Banner> later;
        gsm2->AchievementReached.Subscribe([&](GameServiceManager::Banner b) { later.push_back(b); });
        gm2->Initialize();
        gsm2->Initialize();
        gm2->Startup();
        gsm2->Startup();
        // Checked before any completion, so the unlock must have been restored during start-up.
        EXPECT_TRUE(gsm2->achievements[0].isUnlocked) << otherDevice;
        gm2->SelectLevel(&gm2->levels[0], false);
        gsm2->CompleteAchievement("ACHIEVEMENT_LEVEL1", true);
        gsm2->CompleteAchievement("ACHIEVEMENT_PERFECTRUN1", true);
        EXPECT_TRUE(later.empty()) << otherDevice;
        // Must happen before the iteration ends, because otherPrefs is destroyed there and
        // Platform would keep a dangling pointer.
        Platform::prefs = &prefs;
    }
    // Both events come from the first session; the two later ones add none.
    EXPECT_EQ(analytics.Named("achievement_unlocked").size(), 2u);
}

// A player whose records show a completed level (from before unlocks were kept) is not
// shown that level's banner again.
TEST_F(GameServiceManagerTest, CompletedRecordsCountAsUnlockedAchievements) {
    // The key has to be spelled exactly like this to match the stored records. Together the two
    // values describe level 2 as played to the end with its reward taken.
    prefs.values["LEVEL2_rewardRecieved"] = 1;
    prefs.values["LEVEL2_percentageCompleted"] = 1.0f;
    gsm->achievements = {Make("ACHIEVEMENT_LEVEL2", Type::CompleteLevel, 1), Make("ACHIEVEMENT_PERFECTRUN2", Type::PerfectLevel, 1)};
    Start();
    gm->SelectLevel(&gm->levels[1], false);
    gsm->CompleteAchievement("ACHIEVEMENT_LEVEL2", true);
    EXPECT_TRUE(banners.empty());
    // Completion and a perfect run are separate: the record above unlocks the first but not the
    // second, so this one still raises its banner.
    gsm->CompleteAchievement("ACHIEVEMENT_PERFECTRUN2", true); // no perfect run on record yet
    EXPECT_EQ(banners.size(), 1u);
}

// ---- level achievements

TEST_F(GameServiceManagerTest, CompletingLevelThreeNamesTheSelectedLevel) {
    gsm->achievements = {Make("ACHIEVEMENT_LEVEL2", Type::CompleteLevel, 1, "LEVEL_DESC"),
                         Make("ACHIEVEMENT_LEVEL3", Type::CompleteLevel, 1, "LEVEL_DESC"),
                         Make("ACHIEVEMENT_PERFECTRUN3", Type::PerfectLevel, 1, "LEVEL_DESC")};
    Start();
    // Level indices start at 0 while the ids count from 1, so index 2 belongs to LEVEL3 and
    // ACHIEVEMENT_LEVEL3.
    gm->SelectLevel(&gm->levels[2], false);
    ASSERT_EQ(GameServiceManager::LevelAchievementId(2), "ACHIEVEMENT_LEVEL3");
    gsm->CompleteAchievement(GameServiceManager::LevelAchievementId(2), true);
    ASSERT_EQ(banners.size(), 1u);
    // The achievement's id is itself the term for the banner's title, and <DATA> in the
    // description becomes the localized name of the level.
    EXPECT_EQ(banners[0].title, "Cleared: Level 3");
    EXPECT_EQ(banners[0].description, "Complete Bass Canyon.");
    EXPECT_EQ(banners[0].iconPath, "UI/Achievements/COMPLETELEVEL");
    EXPECT_TRUE(gsm->achievements[1].isUnlocked);
    // This achievement has the same type and stays locked: the id decides, not the type.
    EXPECT_FALSE(gsm->achievements[0].isUnlocked);
    EXPECT_FALSE(gsm->achievements[2].isUnlocked);
    // Completing it again in the session shows no second banner.
    gsm->CompleteAchievement("ACHIEVEMENT_LEVEL3", true);
    EXPECT_EQ(banners.size(), 1u);
    EXPECT_EQ(GameServiceManager::PerfectRunAchievementId(2), "ACHIEVEMENT_PERFECTRUN3");
    // Without notifying, the achievement is unlocked but neither a banner nor an analytics event
    // follows, so both totals stay at 1.
    gsm->CompleteAchievement("ACHIEVEMENT_PERFECTRUN3", false);
    EXPECT_TRUE(gsm->achievements[2].isUnlocked);
    EXPECT_EQ(banners.size(), 1u) << "no banner without notifying";
    EXPECT_EQ(analytics.Named("achievement_unlocked").size(), 1u);
}

// ---- sign-in

TEST_F(GameServiceManagerTest, SignedOutProgressStillBannersButReachesTheServiceOnlyAfterSignIn) {
    gsm->achievements = {Make("ACHIEVEMENT_LEVEL1", Type::CompleteLevel, 1), Make("D", Type::Die, 4),
                         Make("S", Type::UseShield, 4)};
    Start();
    EXPECT_EQ(service.authenticateCalls, 0) << "no automatic sign-in unless the player chose it";
    gsm->CompleteAchievement("ACHIEVEMENT_LEVEL1", true);
    gsm->IncreaseProgress(Type::Die, 1, true);
    EXPECT_EQ(banners.size(), 1u);
    // Nothing is sent while signed out, yet the progress is kept and goes out after the sign-in
    // below.
    EXPECT_TRUE(service.reports.empty());

    // The sign-in completes after half a second of polling. Two steps of 0.25 add up to it
    // exactly, so the first must still find nothing sent.
    service.signInDelay = 0.5f;
    gsm->Login();
    gsm->IncreaseProgress(Type::Die, 1, true); // while the sign-in is pending
    service.Poll(0.25f);
    EXPECT_TRUE(service.reports.empty());
    service.Poll(0.25f);
    ASSERT_TRUE(service.IsAuthenticated());
    EXPECT_EQ(ReportedPercents("svc.ACHIEVEMENT_LEVEL1"), std::vector<double>{100});
    // Two deaths of four give one report of 50. The steps made while signed out or waiting are not
    // sent one by one.
    EXPECT_EQ(ReportedPercents("svc.D"), std::vector<double>{50});
    EXPECT_TRUE(ReportedPercents("svc.S").empty()) << "untouched achievements are not reported";
    gsm->IncreaseProgress(Type::Die, 1, true);
    // Once signed in, an increase is reported at once: three of four is 75.
    EXPECT_EQ(ReportedPercents("svc.D"), (std::vector<double>{50, 75}));

    gsm->Logout();
    EXPECT_EQ(service.signOutCalls, 1);
    gsm->IncreaseProgress(Type::Die, 1, true);
    EXPECT_EQ(ReportedPercents("svc.D").size(), 2u);
    // The fourth death unlocks the achievement after the logout, so its banner shows although the
    // service hears nothing of it.
    EXPECT_EQ(banners.size(), 2u);
}

TEST_F(GameServiceManagerTest, AutomaticSignInAtStartupReportsTheDerivedProgress) {
    // The player's earlier choice to sign in automatically, set before Start because start-up acts
    // on it.
    prefs.values["playerSettings_autoSignInToGPGS"] = 1;
    cloud.RemoteSet("achievements_checkpointsUsed", 5ll);
    gsm->achievements = {Make("C", Type::UseCheckpoint, 10)};
    Start();
    EXPECT_EQ(service.authenticateCalls, 1);
    // Start-up only begins the sign-in. It completes in Poll, and the stored 5 of 10 is reported
    // then as 50.
    EXPECT_TRUE(service.reports.empty());
    service.Poll(0);
    EXPECT_EQ(ReportedPercents("svc.C"), std::vector<double>{50});
    EXPECT_TRUE(banners.empty());
}

TEST_F(GameServiceManagerTest, AFailedSignInReportsNothing) {
    // The one death below meets the target, so there is progress that would be sent if the failed
    // sign-in were taken for a good one.
    service.signInSucceeds = false;
    gsm->achievements = {Make("D", Type::Die, 1)};
    Start();
    gsm->IncreaseProgress(Type::Die, 1, true);
    gsm->Login();
    service.Poll(0);
    EXPECT_FALSE(service.IsAuthenticated());
    EXPECT_TRUE(service.reports.empty());
}

TEST_F(GameServiceManagerTest, AnAchievementWithoutServiceIdIsLoggedNotSent) {
    Achievement a = Make("D", Type::Die, 1);
    // The service id is removed while the achievement's own id stays, so it can still be unlocked
    // locally and named in the log.
    a.iosId.clear();
    gsm->achievements = {a};
    service.SignInNow();
    Start();
    gsm->IncreaseProgress(Type::Die, 1, true);
    EXPECT_TRUE(service.reports.empty());
    EXPECT_TRUE(Logged("achievement \"D\" has no service id"));
    EXPECT_TRUE(gsm->achievements[0].isUnlocked);
}

// ---- the achievements view

TEST_F(GameServiceManagerTest, TheViewListsTheAuthoredAchievementsWithTheBestKnownProgress) {
    localization.tables["en"]["LEVEL2"] = "Neon Drift";
    gsm->achievements = {Make("ACHIEVEMENT_LEVEL2", Type::CompleteLevel, 1, "LEVEL_DESC"), Make("R", Type::Die, 50, "RUNS_DESC")};
    service.SignInNow();
    // Known to the service alone; nothing in the local or cloud store says that this level was
    // completed.
    service.achievements["svc.ACHIEVEMENT_LEVEL2"] = {"svc.ACHIEVEMENT_LEVEL2", 100, true}; // reached last session
    cloud.RemoteSet("achievements_deaths", 10ll);
    Start();
    int requests = 0;
    // ShowAchievements does two things, both checked here: it raises the event for the game's own
    // view and opens the view of the service.
    gsm->AchievementsViewRequested.Subscribe([&] { ++requests; });
    gsm->ShowAchievements();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(service.viewShows, 1);
    // The entries follow the authored order. No level is selected in this test, so "Neon Drift"
    // has to come from the achievement itself.
    const auto view = gsm->GetAchievementsView();
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].description, "Complete Neon Drift.");
    EXPECT_TRUE(view[0].isUnlocked);
    // The service's 100 percent wins over the local progress. The second entry has no record there
    // and shows the stored 10 of 50 as 0.2.
    EXPECT_DOUBLE_EQ(view[0].progress, 1.0);
    EXPECT_EQ(view[1].description, "Finish 50 runs, 50 in all.");
    EXPECT_FLOAT_EQ(static_cast<float>(view[1].progress), 0.2f);
    EXPECT_FALSE(view[1].isUnlocked);
    EXPECT_EQ(view[1].iconPath, "UI/Achievements/DIE");
}

} // namespace
