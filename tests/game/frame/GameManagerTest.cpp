#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/MenuMusic.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/StandInScenes.h"
#include "platform/fake/FakeAudioPlayer.h"

namespace {

using L = GameManager::Level;

// Three levels named LEVEL1 to LEVEL3, each with 10 diamonds and 3 crowns to collect. Initialize
// is left to the tests, because stored values have to be in place before it loads them.
class GameManagerTest : public PersistenceFixture {
protected:
    GameManager* gm = nullptr;
    PlayerStats* stats = nullptr;
    CloudManager* cm = nullptr;
    int statsUpdated = 0;

    void SetUp() override {
        PersistenceFixture::SetUp();
        cm = engine::GameObject::Create("Cloud")->AddComponent<CloudManager>();
        cm->Initialize();
        // PlayerStats sits on the same object as GameManager, so Initialize uses this one and does
        // not have to add its own.
        auto* go = engine::GameObject::Create("Game");
        stats = go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        gm->diamondsPerLevel = 10;
        gm->crownsPerLevel = 3;
        gm->levels.resize(3);
        for (int i = 0; i < 3; ++i) gm->levels[i].levelId = "LEVEL" + std::to_string(i + 1);
        // Counts change notices. Tests set the counter back to 0 after Init so that notices raised
        // while loading are left out.
        gm->LevelStatsUpdated.Subscribe([this] { ++statsUpdated; });
    }
    // Static slots would outlive the objects they point to, so they are emptied before the scene
    // is reset and before the base fixture removes its services.
    void TearDown() override {
        GameManager::Instance = nullptr;
        CloudManager::Instance = nullptr;
        MenuMusic::Instance = nullptr;
        LevelManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        PersistenceFixture::TearDown();
    }
    void Init() { gm->Initialize(); }
    // Gives -1 for a key that was not stored, which tells it apart from a stored 0 or false. A
    // value stored as another type than int throws.
    int LocalInt(const std::string& key) {
        auto it = prefs.values.find(key);
        return it == prefs.values.end() ? -1 : std::get<int>(it->second);
    }
};

// ---- results of a run

struct RunCase {
    const char* name;
    L before;
    float percentage;
    int diamonds, crowns;
    float playTime;
    bool helpers;
    L after;
    bool reward, perfect;
};

// Builds a LEVEL2 record from the fields that GameOver can change; the others keep their defaults.
L Rec(float pct, int dia, int crowns, bool perfect, bool reward, int retries, int seconds) {
    L l;
    l.levelId = "LEVEL2";
    l.percentageCompleted = pct;
    l.diamondsCollected = dia;
    l.crownsCollected = crowns;
    l.perfectRunCompleted = perfect;
    l.rewardRecieved = reward;
    l.totalRetries = retries;
    l.timeSpentInSeconds = seconds;
    return l;
}

// A first completion earns the reward. A perfect run needs completion, all 10 diamonds, all 3
// crowns and no helpers, and is reported the first time only. Diamonds from a death count only if
// the level was completed before: 5 replaces 3 there, but 4 is dropped on a level not yet
// completed. Play time is rounded half to even, so 10 + 2.5 gives 12 and 10 + 3.5 gives 14, and a
// negative time adds 0.
const RunCase kRuns[] = {
    {"DeathBelowBestCountsOnlyTheRun", Rec(0.55f, 0, 0, false, false, 4, 100), 0.4f, 3, 1, 20, false,
     Rec(0.55f, 0, 0, false, false, 5, 120), false, false},
    {"DeathAboveBestRaisesTheBestOnly", Rec(0.3f, 0, 0, false, false, 0, 0), 0.5f, 4, 1, 10, false,
     Rec(0.5f, 0, 0, false, false, 1, 10), false, false},
    {"DeathOnCompletedLevelKeepsMoreDiamonds", Rec(1, 3, 1, false, true, 2, 50), 0.3f, 5, 1, 10, false,
     Rec(1, 5, 1, false, true, 3, 60), false, false},
    {"FirstCompletionWithoutAllDiamonds", Rec(0.9f, 0, 0, false, false, 1, 10), 1, 7, 2, 30, false,
     Rec(1, 7, 2, false, true, 2, 40), true, false},
    {"CompletionWithEverythingButAShieldIsNoPerfectRun", Rec(0.2f, 0, 0, false, false, 0, 0), 1, 10, 3, 30, true,
     Rec(1, 10, 3, false, true, 1, 30), true, false},
    {"PerfectFirstCompletion", Rec(0, 0, 0, false, false, 0, 0), 1, 10, 3, 30, false, Rec(1, 10, 3, true, true, 1, 30),
     true, true},
    {"LaterPerfectRunSetsNothing", Rec(1, 10, 3, true, true, 5, 90), 1, 10, 3, 30, false,
     Rec(1, 10, 3, true, true, 6, 120), false, false},
    {"PerfectRunOnCompletedLevelWithoutOne", Rec(1, 8, 3, false, true, 5, 90), 1, 10, 3, 30, false,
     Rec(1, 10, 3, true, true, 6, 120), false, true},
    {"LowerDiamondsOnCompletedLevelAreNotRecorded", Rec(1, 9, 3, false, true, 1, 0), 1, 4, 1, 0, false,
     Rec(1, 9, 3, false, true, 2, 0), false, false},
    {"HalfSecondRoundsDownToEven", Rec(0, 0, 0, false, false, 0, 10), 0.1f, 0, 0, 2.5f, false,
     Rec(0.1f, 0, 0, false, false, 1, 12), false, false},
    {"HalfSecondRoundsUpToEven", Rec(0, 0, 0, false, false, 0, 10), 0.1f, 0, 0, 3.5f, false,
     Rec(0.1f, 0, 0, false, false, 1, 14), false, false},
    {"NegativePlayTimeTakesNothingAway", Rec(0, 0, 0, false, false, 0, 10), 0.1f, 0, 0, -30, false,
     Rec(0.1f, 0, 0, false, false, 1, 10), false, false},
};

class GameOverTable : public GameManagerTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(GameOverTable, UpdatesStoresAndReports) {
    const RunCase& c = GetParam();
    // The counts so far were stored by earlier sessions.
    prefs.values["LEVEL2_totalRetries"] = c.before.totalRetries;
    prefs.values["LEVEL2_timeSpentInSeconds"] = c.before.timeSpentInSeconds;
    // Init loads the two stored counts. The whole record is then replaced by hand, so that fields
    // without a stored value also start as the case demands.
    Init();
    gm->levels[1] = c.before;
    gm->selectedLevel = &gm->levels[1];
    statsUpdated = 0;

    gm->GameOver(c.percentage, c.diamonds, c.crowns, c.playTime, c.helpers);

    const L& got = gm->levels[1];
    EXPECT_FLOAT_EQ(got.percentageCompleted, c.after.percentageCompleted);
    EXPECT_EQ(got.diamondsCollected, c.after.diamondsCollected);
    EXPECT_EQ(got.crownsCollected, c.after.crownsCollected);
    EXPECT_EQ(got.perfectRunCompleted, c.after.perfectRunCompleted);
    EXPECT_EQ(got.rewardRecieved, c.after.rewardRecieved);
    EXPECT_EQ(got.totalRetries, c.after.totalRetries);
    EXPECT_EQ(got.timeSpentInSeconds, c.after.timeSpentInSeconds);
    EXPECT_EQ(statsUpdated, 1);
    // Reading either report clears it, so the second call must return false even after a rewarded
    // or perfect run.
    EXPECT_EQ(gm->GetShouldPlayerBeRewarded(), c.reward);
    EXPECT_FALSE(gm->GetShouldPlayerBeRewarded());
    EXPECT_EQ(gm->GetAchievedPerfectRun(), c.perfect);
    EXPECT_FALSE(gm->GetAchievedPerfectRun());
    // What changed reached both stores at once.
    EXPECT_EQ(LocalTotal("LEVEL2_totalRetries"), c.after.totalRetries);
    // The local check looks at the retries and the cloud check at the time; with 100 s before and
    // a 20 s run the total is 120.
    EXPECT_EQ(CloudTotal("LEVEL2_timeSpentInSeconds"), c.after.timeSpentInSeconds);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Runs, GameOverTable, ::testing::ValuesIn(kRuns),
                         [](const auto& p) { return std::string(p.param.name); });

// Play on two devices adds up: each device's runs count, never only the larger device's.
TEST_F(GameManagerTest, GameOverAddsToWhatOtherDevicesCounted) {
    cloud.RemoteSet("LEVEL1_totalRetries", 10.0);           // counted before shares existed
    cloud.RemoteSet("LEVEL1_totalRetries@otherdevice", 4.0); // another device's share
    Init();
    // Both shares are added on loading: 10 + 4 = 14.
    EXPECT_EQ(gm->levels[0].totalRetries, 14);
    gm->selectedLevel = &gm->levels[0];
    gm->GameOver(0.2f, 0, 0, 1, false);
    // The run adds 1 to this device's own share, so the total is 10 + 4 + 1 = 15 and the other two
    // shares stay as they were.
    EXPECT_EQ(gm->levels[0].totalRetries, 15);
    EXPECT_EQ(CloudTotal("LEVEL1_totalRetries"), 15);
    EXPECT_EQ(cloud.GetDouble("LEVEL1_totalRetries"), 10.0); // the starting share is never raised
}

// The checkpoints and shields a run used are the level's record: they survive a reload from
// the cloud during the run, and a restart after it.
TEST_F(GameManagerTest, CheckpointsAndShieldsOfARunAreStoredWithTheRecord) {
    Init();
    gm->selectedLevel = &gm->levels[0];
    // GameplayManager reports to the selected level of the GameManager in the static slot, so the
    // selection is made first.
    auto* gp = engine::GameObject::Create("Gameplay")->AddComponent<GameplayManager>();
    gp->Initialize();
    gp->SpendShield();
    gp->SetState(GameplayState::useCheckpoint);
    // Reloading must not put back the stored counts from before the run: one shield and one
    // checkpoint are already spent.
    gm->Load(false); // another device changed something mid-run
    EXPECT_EQ(gm->levels[0].shieldsUsed, 1);
    EXPECT_EQ(gm->levels[0].checkpointsUsed, 1);
    gp->SpendShield();
    gp->SetState(GameplayState::gameOver);
    EXPECT_EQ(gm->levels[0].shieldsUsed, 2);
    EXPECT_EQ(gm->levels[0].checkpointsUsed, 1);

    // The first pass reloads the same manager. The second builds a new one with blank records over
    // the same stores, so its 2 and 1 can come only from stored values.
    for (bool restart : {false, true}) {
        if (restart) {
            ClearManagerSlots();
            auto* go = engine::GameObject::Create("Game2");
            go->AddComponent<PlayerStats>();
            gm = go->AddComponent<GameManager>();
            gm->levels.resize(3);
            for (int i = 0; i < 3; ++i) gm->levels[i].levelId = "LEVEL" + std::to_string(i + 1);
            cm = engine::GameObject::Create("Cloud2")->AddComponent<CloudManager>();
            cm->Initialize();
        }
        gm->Load(!restart);
        EXPECT_EQ(gm->levels[0].shieldsUsed, 2) << restart;
        EXPECT_EQ(gm->levels[0].checkpointsUsed, 1) << restart;
    }
    EXPECT_EQ(CloudTotal("LEVEL1_shieldsUsed"), 2);
    EXPECT_EQ(LocalTotal("LEVEL1_checkpointsUsed"), 1);
    // The fixture's TearDown names other slots but not this one, so it is emptied here.
    GameplayManager::Instance = nullptr;
}

// The furthest checkpoint a level's runs passed is part of its record: it only grows, the
// furthest over every device wins, it survives a reload from the cloud during the run, and
// practice runs never move it.
TEST_F(GameManagerTest, TheFurthestCheckpointReachedIsKeptWithTheRecord) {
    cloud.RemoteSet("LEVEL1_checkpointsReached", 2.0); // another device got that far
    Init();
    EXPECT_EQ(gm->levels[0].checkpointsReached, 2);
    gm->selectedLevel = &gm->levels[0];
    auto* gp = engine::GameObject::Create("Gameplay")->AddComponent<GameplayManager>();
    gp->Initialize();
    // Checkpoint 1 lies behind the 2 already known from the cloud, so the record stays at 2;
    // checkpoint 3 then raises it.
    gp->HitCheckpoint(1, 0.2f);
    EXPECT_EQ(gm->levels[0].checkpointsReached, 2);
    gp->HitCheckpoint(3, 0.6f);
    gm->Load(false);
    EXPECT_EQ(gm->levels[0].checkpointsReached, 3);
    gp->SetState(GameplayState::gameOver);
    EXPECT_EQ(LocalInt("LEVEL1_checkpointsReached"), 3);
    // Read from the plain key, not as a sum of shares: this value is a maximum, and adding devices
    // together would give checkpoints nobody reached.
    EXPECT_EQ(Number(cloud.values.at("LEVEL1_checkpointsReached")), 3);

    // Passing checkpoint 4 in practice would raise the record from 3 if practice were not left
    // out.
    gp->SetPractice(Practice{0.5f, 3});
    gp->HitCheckpoint(4, 0.8f);
    gp->SetState(GameplayState::gameOver);
    EXPECT_EQ(gm->levels[0].checkpointsReached, 3);
    EXPECT_EQ(LocalInt("LEVEL1_checkpointsReached"), 3);
    GameplayManager::Instance = nullptr;
}

// One completion rule: a run shown as 100 % completes the level in its record too.
TEST_F(GameManagerTest, ARunShownAsAHundredPercentCompletesTheLevel) {
    // The shown percentage decides: 0.99499 shows as 99 and does not complete the level, while
    // 0.995 is 99.5, rounds to the even 100 and does.
    struct Row {
        const char* name;
        float fraction;
        bool complete;
    } rows[] = {
        {"nothing", 0, false},          {"well short", 0.9f, false},       {"just below a half", 0.99499f, false},
        {"half rounds to even 100", 0.995f, true}, {"almost", 0.999f, true}, {"whole", 1, true},
    };
    Init();
    for (const Row& r : rows) {
        EXPECT_EQ(GameManager::IsCompletion(r.fraction), r.complete) << r.name;
        gm->levels[1] = L();
        gm->levels[1].levelId = "LEVEL2";
        // Both stores are emptied for each row; otherwise the larger values of an earlier row
        // would be merged back into the new record.
        prefs.values.clear();
        cloud.values.clear();
        gm->selectedLevel = &gm->levels[1];
        // All diamonds, all crowns and no helpers, so completion is the one condition left that
        // decides reward, perfect run and kept diamonds.
        gm->GameOver(r.fraction, 10, 3, 30, false);
        EXPECT_EQ(gm->levels[1].IsCompleted(), r.complete) << r.name;
        EXPECT_EQ(gm->levels[1].rewardRecieved, r.complete) << r.name;
        EXPECT_EQ(gm->GetShouldPlayerBeRewarded(), r.complete) << r.name;
        EXPECT_EQ(gm->GetAchievedPerfectRun(), r.complete) << r.name;
        EXPECT_EQ(gm->levels[1].diamondsCollected, r.complete ? 10 : 0) << r.name;
    }
    // Not a number must count as not completed.
    EXPECT_FALSE(GameManager::IsCompletion(std::nanf("")));
}

TEST_F(GameManagerTest, GameOverWithoutSelectionDoesNothing) {
    Init();
    statsUpdated = 0;
    // These arguments would complete a level perfectly, yet with no level selected there is no
    // record to change, no notice and no reward.
    gm->GameOver(1, 10, 3, 5, false);
    EXPECT_EQ(statsUpdated, 0);
    EXPECT_FALSE(gm->GetShouldPlayerBeRewarded());
}

// ---- unlocking

TEST_F(GameManagerTest, UnlockNextLevelSavesTheNextRecordButNotPastTheLast) {
    Init();
    gm->selectedLevel = &gm->levels[1];
    statsUpdated = 0;
    gm->UnlockNextLevel(true);
    // The flag goes on the level after the selected one and is stored at once, with a single
    // notice.
    EXPECT_TRUE(gm->levels[2].permanentlyUnlocked);
    EXPECT_EQ(LocalInt("LEVEL3_permanentlyUnlocked"), 1);
    EXPECT_EQ(statsUpdated, 1);

    gm->selectedLevel = &gm->levels[2];
    // The last level has no successor. The copy of the preferences shows that nothing at all is
    // written in that case.
    const auto before = prefs.values;
    gm->UnlockNextLevel(true);
    EXPECT_EQ(statsUpdated, 1);
    EXPECT_EQ(prefs.values, before);
}

TEST_F(GameManagerTest, StartUpUnlocksEachLevelAfterACompletedOne) {
    // Only the level directly after a completed one opens: LEVEL1 at 1.0 unlocks LEVEL2, while
    // LEVEL2 at 0.5 leaves LEVEL3 as it was. Loading also writes the unlock to the cloud.
    prefs.values["LEVEL1_percentageCompleted"] = 1.0f;
    prefs.values["LEVEL2_percentageCompleted"] = 0.5f;
    Init();
    EXPECT_TRUE(gm->levels[1].permanentlyUnlocked);
    EXPECT_FALSE(gm->levels[2].permanentlyUnlocked);
    EXPECT_EQ(cloud.values.at("LEVEL2_permanentlyUnlocked"), FakeCloudStore::Value(true));
    EXPECT_TRUE(gm->IsFirstLevelCompleted());
}

TEST_F(GameManagerTest, CatalogueLookups) {
    Init();
    EXPECT_EQ(gm->GetLevel("LEVEL2"), &gm->levels[1]);
    // Ids are compared with case.
    EXPECT_EQ(gm->GetLevel("level2"), nullptr);
    EXPECT_EQ(gm->GetSelectedLevelIndex(), 0);
    L stranger;
    stranger.levelId = "LEVEL2";
    gm->selectedLevel = &stranger; // same id, other identity
    // The index is found by address, not by id. A record from outside the list gives 0, the same
    // as having made no selection.
    EXPECT_EQ(gm->GetSelectedLevelIndex(), 0);
    gm->selectedLevel = &gm->levels[2];
    EXPECT_EQ(gm->GetSelectedLevelIndex(), 2);
}

// ---- loading the records

TEST_F(GameManagerTest, FreshInstallationRunsTheFirstSessionRule) {
    // No session count is stored locally, so this counts as a first session and the settings get
    // their defaults. The intro flag is different: it is taken over from the cloud and written to
    // the local store.
    cloud.RemoteSet("playerSettings_hasSeenIntro", true);
    Init();
    EXPECT_EQ(stats->qualitySetting(), 0);
    EXPECT_EQ(stats->frameRateTarget(), 1);
    EXPECT_FALSE(stats->soundMuted());
    EXPECT_FALSE(stats->musicMuted());
    EXPECT_EQ(stats->lastLevelPlayed(), 0);
    EXPECT_TRUE(stats->hasSeenIntro());
    EXPECT_EQ(stats->sessions(), 1);
    EXPECT_EQ(LocalInt("playerSettings_frameRateTarget"), 1);
    EXPECT_EQ(LocalTotal("playerSettings_sessions"), 1);
    EXPECT_EQ(LocalInt("playerSettings_hasSeenIntro"), 1);
}

TEST_F(GameManagerTest, LaterSessionsKeepTheStoredSettings) {
    prefs.values["playerSettings_sessions"] = 4;
    prefs.values["playerSettings_qualitySetting"] = 2;
    prefs.values["playerSettings_frameRateTarget"] = 0;
    prefs.values["playerSettings_musicMuted"] = 1;
    prefs.values["playerSettings_soundMuted"] = 1;
    FakeAudioPlayer audio;
    // The fake is a local object, so the platform pointer is cleared at the end of the test.
    Platform::audio = &audio;
    auto* music = engine::GameObject::Create("Music")->AddComponent<MenuMusic>();
    // MenuMusic has to be in its slot before Init, because loading passes the stored mute state on
    // to it.
    music->Initialize();
    Init();
    EXPECT_EQ(stats->qualitySetting(), 2);
    EXPECT_EQ(stats->frameRateTarget(), 0);
    // Four stored sessions plus this one.
    EXPECT_EQ(stats->sessions(), 5);
    EXPECT_TRUE(music->musicMuted());
    EXPECT_EQ(audio.masterVolume, 0);

    // The setter acts on the volume immediately. That the volume is still 1 after the reload shows
    // that the new state was stored too.
    stats->soundMuted(false);
    EXPECT_EQ(audio.masterVolume, 1);
    gm->Load(); // a reload adds a session too and applies the stored mute states again
    EXPECT_EQ(stats->sessions(), 6);
    EXPECT_EQ(audio.masterVolume, 1);
    Platform::audio = nullptr;
}

TEST_F(GameManagerTest, LoadSetsLocalizedNames) {
    // The level id doubles as the localization key, and loading looks the name up.
    localization.tables["en"]["LEVEL1"] = "First Steps";
    Init();
    EXPECT_EQ(gm->levels[0].name, "First Steps");
}

TEST_F(GameManagerTest, SaveLevelDataStoresMergedValuesBack) {
    Init();
    // The cloud changes after loading, so saving meets 7 there against 3 in memory. The larger
    // value wins and is written back into the record passed in.
    cloud.RemoteSet("LEVEL1_checkpointsUsed", 7.0);
    gm->levels[0].checkpointsUsed = 3;
    gm->levels[0].diamondsCollected = 4;
    statsUpdated = 0;
    gm->SaveLevelData(gm->levels[0]);
    EXPECT_EQ(gm->levels[0].checkpointsUsed, 7);
    EXPECT_EQ(LocalInt("LEVEL1_diamondsCollected"), 4);
    EXPECT_EQ(statsUpdated, 1);
}

// Two devices of one player share the cloud; each keeps its own preferences.
TEST_F(GameManagerTest, SecondDeviceSeesTheProgressButKeepsItsOwnSettings) {
    Init();
    stats->musicMuted(true);
    stats->qualitySetting(2);
    gm->SetHasSeenIntro();
    gm->selectedLevel = &gm->levels[0];
    gm->GameOver(1, 6, 2, 40, false);
    // This is the second session of the first device, which matters for the count at the end.
    gm->Load(); // pushes the local hasSeenIntro to the cloud

    FakePrefs secondPrefs;
    // Only the local preferences are swapped; the cloud stays the same, which is how one process
    // plays two devices.
    Platform::prefs = &secondPrefs;
    auto* go = engine::GameObject::Create("Game2");
    auto* stats2 = go->AddComponent<PlayerStats>();
    auto* gm2 = go->AddComponent<GameManager>();
    gm2->levels.resize(3);
    for (int i = 0; i < 3; ++i) gm2->levels[i].levelId = "LEVEL" + std::to_string(i + 1);
    gm2->Initialize();

    EXPECT_FLOAT_EQ(gm2->levels[0].percentageCompleted, 1);
    EXPECT_EQ(gm2->levels[0].diamondsCollected, 6);
    EXPECT_TRUE(gm2->levels[0].rewardRecieved);
    // LEVEL2 is open here because LEVEL1 came in as completed.
    EXPECT_TRUE(gm2->levels[1].permanentlyUnlocked);
    EXPECT_TRUE(stats2->hasSeenIntro());
    // Mute and quality stay with the device that set them, so the second one has its defaults
    // although the first changed both.
    EXPECT_FALSE(stats2->musicMuted());
    EXPECT_EQ(stats2->qualitySetting(), 0);
    // The first-session rule ran here (quality above), and the sessions of both devices add up.
    EXPECT_EQ(stats2->sessions(), 3);
    EXPECT_EQ(std::get<int>(secondPrefs.values.at("LEVEL1_diamondsCollected")), 6);
    // Points back to the fixture's preferences before secondPrefs goes out of scope.
    Platform::prefs = &prefs;
}

// ---- scene flow

class SceneFlowTest : public GameManagerTest {
protected:
    // Scene names in the order the events came, with + for a load and - for an unload.
    std::vector<std::string> events;
    MenuMusic* music = nullptr;
    StandInScenes standIns;

    void SetUp() override {
        GameManagerTest::SetUp();
        for (int i = 1; i <= 10; ++i) {
            std::string n = (i < 10 ? "0" : "") + std::to_string(i);
            standIns.Add("Background_" + n);
            standIns.Add(GameManager::LevelSceneName(i - 1));
        }
        standIns.Add("Background_ComingSoon");
        gm->levels.resize(10);
        for (int i = 0; i < 10; ++i) {
            gm->levels[i].levelId = "LEVEL" + std::to_string(i + 1);
            // The rule leaves out index 8, and the two lines after the loop leave out 3 and 4.
            // Levels 4, 5 and 9 are therefore the ones that fall back to the placeholder
            // background.
            gm->levels[i].hasBackground = i < 8 || i == 9;
        }
        gm->levels[3].hasBackground = false;
        gm->levels[4].hasBackground = false;
        music = engine::GameObject::Create("Music")->AddComponent<MenuMusic>();
        music->Initialize();
        auto* lm = engine::GameObject::Create("Levels")->AddComponent<LevelManager>();
        lm->Initialize();
        Init();
        // Subscribed after Init so that events from the set-up are not recorded.
        loadedTok = engine::SceneManager::sceneLoaded().Subscribe(
            [this](engine::Scene s, engine::LoadSceneMode) { events.push_back("+" + s.name()); });
        unloadedTok = engine::SceneManager::sceneUnloaded().Subscribe(
            [this](engine::Scene s) { events.push_back("-" + s.name()); });
    }
    void TearDown() override {
        // The scene events are static and the callbacks capture this fixture, so they must be
        // detached before it goes away.
        engine::SceneManager::sceneLoaded().Unsubscribe(loadedTok);
        engine::SceneManager::sceneUnloaded().Unsubscribe(unloadedTok);
        GameManagerTest::TearDown();
    }
    // Selecting a level queues its scene work. Several rounds let loads, and unloads that follow
    // from them, finish.
    void Frames(int n = 4) {
        for (int i = 0; i < n; ++i) {
            engine::SceneRuntime::ProcessPendingOperations();
            engine::SceneRuntime::EndOfFrame();
        }
    }
    // Loads and unloads of the frames just run, sorted; level unloads belong to the level runtime.
    std::vector<std::string> Take() {
        // Runs the frames itself and empties the list at the end, so each call reports just what
        // happened since the last one. After sorting, loads come before unloads because + precedes
        // - in ASCII; the order in which scenes changed is not tested.
        Frames();
        std::vector<std::string> e;
        for (const auto& x : events)
            if (x.rfind("-Level_", 0) != 0) e.push_back(x);
        events.clear();
        std::sort(e.begin(), e.end());
        return e;
    }
    // Looks at what is loaded now, where the events tell what changed. A second copy left behind
    // would appear twice here.
    std::vector<std::string> LoadedBackgrounds() const {
        std::vector<std::string> out;
        for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
            auto s = engine::SceneManager::GetSceneAt(i);
            if (s.isLoaded() && s.name().find("Background") != std::string::npos) out.push_back(s.name());
        }
        return out;
    }
    engine::Event<engine::Scene, engine::LoadSceneMode>::Token loadedTok = 0;
    engine::Event<engine::Scene>::Token unloadedTok = 0;
};

using Names = std::vector<std::string>;

TEST_F(SceneFlowTest, TwoDigitNamesThenPlainDecimal) {
    // With true the level scene is loaded next to the background; with false, as in the next test,
    // only the background is.
    gm->SelectLevel(&gm->levels[8], true);
    EXPECT_EQ(Take(), (Names{"+Background_ComingSoon", "+Level_09"})); // level 9 has no background
    gm->SelectLevel(&gm->levels[9], true);
    EXPECT_EQ(Take(), (Names{"+Background_10", "+Level_10", "-Background_ComingSoon"}));
    EXPECT_EQ(GameManager::LevelNumberText(0), "01");
    EXPECT_EQ(GameManager::LevelNumberText(10), "11");
    // The zero-based index is stored, so the tenth level gives 9.
    EXPECT_EQ(stats->lastLevelPlayed(), 9);
    EXPECT_EQ(gm->GetSelectedLevel(), &gm->levels[9]);
}

TEST_F(SceneFlowTest, SelectingALevelWhoseBackgroundIsLoadedChangesNoScene) {
    gm->SelectLevel(&gm->levels[1], false);
    EXPECT_EQ(Take(), (Names{"+Background_02"}));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Background_02");
    // The background is already there, so selecting the same level again must not cause a reload.
    gm->SelectLevel(&gm->levels[1], false);
    EXPECT_EQ(Take(), Names{});
}

TEST_F(SceneFlowTest, BrowsingBetweenLevelsWithoutBackgroundReloadsThePlaceholder) {
    gm->SelectBackground(&gm->levels[3], false);
    EXPECT_EQ(Take(), (Names{"+Background_ComingSoon"}));
    gm->SelectBackground(&gm->levels[4], false);
    // Both levels share the placeholder, but moving between them loads a new copy and unloads the
    // old one, leaving exactly one.
    EXPECT_EQ(Take(), (Names{"+Background_ComingSoon", "-Background_ComingSoon"}));
    EXPECT_EQ(LoadedBackgrounds(), Names{"Background_ComingSoon"});
    // The music follows the index of the browsed level even though the background is the same.
    EXPECT_EQ(music->currentSong, 4);
}

TEST_F(SceneFlowTest, TheLastCarouselPageAlwaysReloadsThePlaceholder) {
    gm->SelectBackground(nullptr, true);
    EXPECT_EQ(Take(), (Names{"+Background_ComingSoon"}));
    // A null level stands for the page after the last level, so its song index is the number of
    // levels, 10.
    EXPECT_EQ(music->currentSong, 10);
    EXPECT_TRUE(music->followState);
    gm->SelectBackground(nullptr, true);
    EXPECT_EQ(Take(), (Names{"+Background_ComingSoon", "-Background_ComingSoon"}));
    EXPECT_EQ(LoadedBackgrounds(), Names{"Background_ComingSoon"});
    EXPECT_EQ(stats->lastLevelPlayed(), 0); // not a level: unchanged
}

TEST_F(SceneFlowTest, ALevelOutsideTheCatalogueFallsBackToTheFirstScenes) {
    gm->SelectLevel(&gm->levels[2], false);
    Take();
    L stranger;
    stranger.levelId = "LEVEL99";
    gm->SelectLevel(&stranger, true);
    // The unknown level has no index and is treated as index 0, hence the scenes numbered 01. The
    // background of the earlier selection, 03, is unloaded.
    EXPECT_EQ(Take(), (Names{"+Background_01", "+Level_01", "-Background_03"}));
    EXPECT_EQ(gm->GetSelectedLevel(), &stranger);
    // The value still comes from the selection of index 2. The fallback index 0 is used for the
    // scenes but is not remembered as a level played.
    EXPECT_EQ(stats->lastLevelPlayed(), 2);
}

} // namespace
