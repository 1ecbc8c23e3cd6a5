/*
 * Drives the run's state machine directly, without a player or physics, and checks what its
 * changes do to counters, level record, menus, analytics, sound and game time. The fixture puts
 * five managers on one object, gives them a two-level catalogue and one loaded level, and counts
 * events that GameplayManager sends. A test plays by calling PlaySelectedLevel, the collecting,
 * shield and checkpoint methods and then SetState. One such call may run through several states
 * before it returns, so the names traced on the way are kept in order. One test repeats whole runs
 * as watched runs, which must leave no mark.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/run/CheckCheckpointState.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"
#include "game/services/GameServiceManager.h"
#include "game/ui/UIManager.h"
#include "../frame/ManagerSlots.h"
#include "platform/Platform.h"
#include "platform/fake/FakeAnalytics.h"
#include "platform/fake/FakeAudioPlayer.h"

using engine::GameObject;
using engine::Time;
using S = GameplayState;
using Achievement = GameServiceManager::AchievementType;

namespace {

// The run's managers on one object, a loaded level and the in-game menu shown.
class RunTest : public ::testing::Test {
protected:
    GameplayManager* gp = nullptr;
    LevelManager* lm = nullptr;
    UIManager* ui = nullptr;
    GameServiceManager* services = nullptr;
    GameManager* game = nullptr;
    // The states entered, in order, taken from the trace; tests clear the list just before the
    // change they look at.
    std::vector<std::string> states;
    FakeAnalytics analytics;
    FakeAudioPlayer audio;
    int startLevel = 0, restartLevel = 0, moveToCheckpoint = 0, playerDied = 0, gameOver = 0, shieldBroke = 0, flashes = 0;
    std::vector<float> reached;
    std::vector<CollectType> collected;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        Time::Reset();
        ClearInstances();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        engine::Trace::SetListener([this](const nlohmann::json& j) {
            if (j["event"] == "state") states.push_back(j["name"]);
        });

        // The platform slots point at members of this fixture, so TearDown has to empty them
        // before the fixture goes.
        Platform::analytics = &analytics;
        Platform::audio = &audio;
        engine::Scene startup = engine::SceneManager::CreateScene("Startup");
        engine::SceneManager::SetActiveScene(startup);
        GameObject* managers = GameObject::Create("Managers", startup);
        services = managers->AddComponent<GameServiceManager>();
        game = managers->AddComponent<GameManager>();
        gp = managers->AddComponent<GameplayManager>();
        lm = managers->AddComponent<LevelManager>();
        ui = managers->AddComponent<UIManager>();

        // The catalogue without its store: results stay in memory.
        game->levels.resize(2);
        game->levels[0].levelId = "LEVEL1";
        game->levels[1].levelId = "LEVEL2";
        // Taken after the list has its final size; a later resize could move the entries and leave
        // selectedLevel dangling.
        game->selectedLevel = &game->levels[1];
        // Set by hand because GameManager is the one manager not initialized here.
        GameManager::Instance = game;

        services->Initialize();
        gp->Initialize();
        lm->Initialize();
        ui->Initialize();

        engine::Scene levelScene = engine::SceneManager::CreateScene("Level_02");
        GameObject* root = GameObject::Create("Level", levelScene);
        root->AddComponent<Level>()->length = 100;
        lm->LevelLoaded(levelScene, engine::LoadSceneMode::Additive);

        // PushIn names the menu and Tick makes it active, so both are needed before the run
        // starts.
        ui->PushIn("MENU_INGAME");
        ui->Tick();

        gp->StartLevel.Subscribe([this] { ++startLevel; });
        gp->RestartLevel.Subscribe([this] { ++restartLevel; });
        gp->MoveToCheckpoint.Subscribe([this] { ++moveToCheckpoint; });
        gp->PlayerDied.Subscribe([this] { ++playerDied; });
        gp->GameOver.Subscribe([this] { ++gameOver; });
        gp->ShieldBroke.Subscribe([this] { ++shieldBroke; });
        gp->FullScreenFlash.Subscribe([this](ScreenEffects::FlashType) { ++flashes; });
        gp->ReachedCheckpoint.Subscribe([this](float p) { reached.push_back(p); });
        gp->CollectedItem.Subscribe([this](CollectType t) { collected.push_back(t); });
    }

    void TearDown() override {
        engine::SceneRuntime::Reset();
        ClearInstances();
        engine::Application::SetResultProvider(nullptr);
        Platform::analytics = nullptr;
        Platform::audio = nullptr;
        engine::Trace::SetListener(nullptr);
        engine::Log::SetSink(nullptr);
        Time::Reset();
    }

    static void ClearInstances() { ClearManagerSlots(); }

    // One frame of the run's clock with the given scaled step.
    void Frame(float scaledDelta) {
        // The step is given as already scaled: the time scale is not applied here, so a frozen
        // frame is passed as 0.
        Time::deltaTime = scaledDelta;
        gp->Tick();
        ui->Tick();
    }

    // The entry is LEVEL2 at index 1; analytics reports it as level 2, counting from 1.
    GameManager::Level& selected() { return game->levels[1]; }
};

TEST_F(RunTest, PlayStartsTheRunAndReportsTheLevel) {
    gp->PlaySelectedLevel();
    EXPECT_EQ(gp->GetGameplayState(), S::playing);
    EXPECT_EQ(startLevel, 1);
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "level_start");
    // The number is compared as a long long because the value holds its type as well.
    EXPECT_EQ(analytics.events[0].data, (AnalyticsData{{"level", 2LL}, {"level_name", std::string("LEVEL2")}}));
}

TEST_F(RunTest, PlayWithoutLoadedLevelStillPlaysButFiresNoStart) {
    // With no level there is nothing to start, so the state moves on but StartLevel stays silent.
    lm->UnloadCurrentLevel();
    gp->PlaySelectedLevel();
    EXPECT_EQ(gp->GetGameplayState(), S::playing);
    EXPECT_EQ(startLevel, 0);
}

TEST_F(RunTest, DeathWithoutCheckpointShowsEndScreenBeforePlayerDiedRuns) {
    S stateInHandler = S::playing;
    std::string menuInHandler;
    int gameOverBeforeHandler = -1;
    // Looks at the state from inside the event, since reading it after SetState would not show the
    // order in which things happened.
    gp->PlayerDied.Subscribe([&] {
        stateInHandler = gp->GetGameplayState();
        menuInHandler = ui->GetCurrentMenuID();
        gameOverBeforeHandler = gameOver;
    });
    gp->PlaySelectedLevel();
    gp->PercentageIncreased(0.3f);
    states.clear();

    // This single call runs through died, dead, gameOver and waiting. PlayerDied is sent after
    // that, so a handler for it finds the end screen already chosen and must not expect the state
    // died.
    gp->SetState(S::died);

    EXPECT_EQ(states, (std::vector<std::string>{"died", "dead", "gameOver", "waiting"}));
    EXPECT_EQ(stateInHandler, S::waiting);
    EXPECT_EQ(menuInHandler, "MENU_ENDSCREEN");
    EXPECT_EQ(gameOverBeforeHandler, 1);
    EXPECT_EQ(playerDied, 1);
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_TRUE(lm->IsPaused());
    EXPECT_EQ(selected().totalRetries, 1);
    EXPECT_FLOAT_EQ(selected().percentageCompleted, 0.3f);
    EXPECT_EQ(services->GetProgress(Achievement::Die), 1);
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_death"});
    ASSERT_EQ(analytics.events.size(), 2u);
    EXPECT_EQ(analytics.events[1].name, "level_fail");
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(analytics.events[1].data.at("percentage"))), 0.3f);
    EXPECT_EQ(std::get<long long>(analytics.events[1].data.at("level")), 2);
    ui->Tick();
    EXPECT_EQ(ui->GetActiveMenuID(), "MENU_ENDSCREEN");
    EXPECT_TRUE(ui->menuQueue().empty());
}

struct CheckpointDecision {
    const char* name;
    S decision;
    std::vector<std::string> statesAfterDecision;
    int gameOverEvents;
    int moveEvents;
    const char* menu;
};

class CheckpointDeathTest : public RunTest, public ::testing::WithParamInterface<CheckpointDecision> {};

TEST_P(CheckpointDeathTest, DeathAfterCheckpointWaitsForThePopup) {
    const auto& c = GetParam();
    gp->PlaySelectedLevel();
    gp->HitCheckpoint(1, 0.25f);
    S stateInHandler = S::waiting;
    gp->PlayerDied.Subscribe([&] { stateInHandler = gp->GetGameplayState(); });

    // With a checkpoint reached the chain stops at died, so here PlayerDied handlers do see that
    // state. The run stays open until dead or useCheckpoint is set.
    gp->SetState(S::died);
    EXPECT_EQ(gp->GetGameplayState(), S::died);
    EXPECT_EQ(stateInHandler, S::died);
    EXPECT_EQ(Time::timeScale, 0.0f);
    EXPECT_EQ(gameOver, 0);
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_INGAME");

    // Does by hand what the event of the kill clip does in the real scene, where it calls
    // CheckState.
    GameObject::Create("DeathPresentation")->AddComponent<CheckCheckpointState>()->CheckState();
    EXPECT_EQ(ui->GetActivePopupID(), "POPUP_CHECKPOINT");

    states.clear();
    gp->SetState(c.decision);
    EXPECT_EQ(states, c.statesAfterDecision) << c.name;
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
    EXPECT_EQ(gameOver, c.gameOverEvents);
    EXPECT_EQ(moveToCheckpoint, c.moveEvents);
    ui->Tick();
    EXPECT_EQ(ui->GetActiveMenuID(), c.menu);
}

// Declining ends the run like a death without a checkpoint; using it goes straight to waiting,
// with no game over and the in-game menu kept.
INSTANTIATE_TEST_SUITE_P(
    Decisions, CheckpointDeathTest,
    ::testing::Values(CheckpointDecision{"decline", S::dead, {"dead", "gameOver", "waiting"}, 1, 0, "MENU_ENDSCREEN"},
                      CheckpointDecision{"use", S::useCheckpoint, {"useCheckpoint", "waiting"}, 0, 1, "MENU_INGAME"}),
    [](const auto& p) { return std::string(p.param.name); });

// Counts go back to those saved at the checkpoint (3 diamonds to 2, 2 crowns to 1), while time and
// shield carry on from the death.
TEST_F(RunTest, ContinuingRestoresCheckpointCountsAndKeepsTimeAndShield) {
    gp->PlaySelectedLevel();
    gp->CollectedDiamond();
    gp->CollectedDiamond();
    gp->CollectedCrown();
    gp->HitCheckpoint(1, 0.4f);
    gp->CollectedDiamond();
    gp->CollectedCrown();
    gp->ActivateShield();
    Frame(0.5f);
    Frame(0.25f);
    gp->SetState(S::died);
    Frame(0.0f); // time scale 0 while the popup is up
    ASSERT_FLOAT_EQ(gp->playTime, 0.75f);

    S stateInMove = S::playing;
    gp->MoveToCheckpoint.Subscribe([&] { stateInMove = gp->GetGameplayState(); });
    gp->SetState(S::useCheckpoint);

    // The state waiting is entered before MoveToCheckpoint is sent, so handlers cannot tell from
    // the state that a checkpoint was used.
    EXPECT_EQ(stateInMove, S::waiting);
    EXPECT_EQ(gp->GetDiamondsCollected(), 2);
    EXPECT_EQ(gp->GetCrownsCollected(), 1);
    EXPECT_FLOAT_EQ(gp->playTime, 0.75f);
    EXPECT_TRUE(gp->IsShieldActive());
    EXPECT_TRUE(gp->hasUsedCheckpoint);
    EXPECT_TRUE(lm->isPlaying);
    EXPECT_EQ(services->GetProgress(Achievement::UseCheckpoint), 1);
    EXPECT_EQ(selected().checkpointsUsed, 1);
    // The clock stays frozen until the run is started again; PlaySelectedLevel below lets it run
    // and sends StartLevel a second time.
    EXPECT_EQ(Time::timeScale, 0.0f);

    gp->PlaySelectedLevel();
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_EQ(startLevel, 2);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(gp->playTime, 1.25f);
}

// A finished run enters gameOver directly and so skips what died and dead do: no sound, no flash,
// no PlayerDied and no GameOver event.
TEST_F(RunTest, EndPortalDeathEndsAsGameOverWithoutDeathSteps) {
    gp->PlaySelectedLevel();
    // Past the end the value is held at 1, which is what the level record gets.
    gp->PercentageIncreased(1.3f);
    gp->ActivateShield();
    gp->SpendShield();
    states.clear();

    gp->SetState(S::gameOver);

    EXPECT_EQ(states, (std::vector<std::string>{"gameOver", "waiting"}));
    EXPECT_EQ(playerDied, 0);
    EXPECT_EQ(gameOver, 0);
    EXPECT_EQ(flashes, 0);
    EXPECT_FLOAT_EQ(selected().percentageCompleted, 1.0f);
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_ENDSCREEN");
    EXPECT_TRUE(audio.Played().empty());
    ASSERT_EQ(analytics.events.size(), 2u);
    EXPECT_EQ(analytics.events[1].name, "level_complete");
    EXPECT_EQ(std::get<long long>(analytics.events[1].data.at("shieldsSpent")), 1);
    EXPECT_EQ(std::get<bool>(analytics.events[1].data.at("usedCheckpoint")), false);
}

// Fills the counters first, so a zero afterwards is the work of restart and not a value that was
// never set.
TEST_F(RunTest, RestartClearsEveryRunCounter) {
    gp->PlaySelectedLevel();
    gp->CollectedDiamond();
    gp->CollectedCrown();
    gp->HitCheckpoint(2, 0.5f);
    gp->ActivateShield();
    gp->SpendShield();
    gp->PercentageIncreased(0.6f);
    Frame(1.0f);
    gp->SetState(S::died);
    gp->SetState(S::useCheckpoint);
    states.clear();

    gp->SetState(S::restart);

    EXPECT_EQ(states, (std::vector<std::string>{"restart", "waiting"}));
    EXPECT_EQ(restartLevel, 1);
    EXPECT_FALSE(gp->hasUsedShield);
    EXPECT_FALSE(gp->hasUsedCheckpoint);
    EXPECT_EQ(gp->checkpointReached, 0);
    EXPECT_EQ(gp->checkpointPercentage, 0.0f);
    EXPECT_EQ(gp->percentageCompleted, 0.0f);
    EXPECT_EQ(gp->diamondsCollected, 0);
    EXPECT_EQ(gp->crownsCollected, 0);
    EXPECT_EQ(gp->playTime, 0.0f);
    EXPECT_EQ(gp->shieldsActive, 0);
    EXPECT_EQ(gp->shieldsSpent, 0);
    // The saved counts are kept. The next death shows that they do not hold the run open: with
    // checkpointReached back at 0 it ends without waiting for an answer.
    EXPECT_EQ(gp->checkpointDiamonds, 1);
    EXPECT_EQ(gp->checkpointCrowns, 1);

    gp->PlaySelectedLevel();
    gp->SetState(S::died);
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
    EXPECT_EQ(ui->GetCurrentMenuID(), "MENU_ENDSCREEN");
}

struct CollectCase {
    S state;
    int counted;
};

TEST_F(RunTest, CollectablesCountOnlyWhilePlaying) {
    const CollectCase cases[] = {{S::waiting, 0}, {S::died, 0}, {S::intro, 0}, {S::playing, 1}};
    for (const auto& c : cases) {
        gp->diamondsCollected = gp->crownsCollected = 0;
        collected.clear();
        // Written straight into the field, so none of SetState's side effects, such as ending the
        // run, come into the test.
        gp->currentState = c.state;
        gp->CollectedDiamond();
        gp->CollectedCrown();
        EXPECT_EQ(gp->GetDiamondsCollected(), c.counted) << GameplayStateName(c.state);
        EXPECT_EQ(gp->GetCrownsCollected(), c.counted) << GameplayStateName(c.state);
        EXPECT_EQ(collected.size(), static_cast<std::size_t>(2 * c.counted));
    }
    EXPECT_EQ(collected, (std::vector<CollectType>{CollectType::diamond, CollectType::crown}));
}

// Progress counts deaths while retries count finished runs: the completed run adds a retry but no
// death, giving 2 and 3.
TEST_F(RunTest, DieProgressGrowsForEveryRunThatDied) {
    // failed without checkpoint, completed through the end portal (no death), declined checkpoint
    gp->PlaySelectedLevel();
    gp->SetState(S::died);
    gp->SetState(S::restart);
    gp->PlaySelectedLevel();
    gp->PercentageIncreased(1);
    gp->SetState(S::gameOver);
    gp->SetState(S::restart);
    gp->PlaySelectedLevel();
    gp->HitCheckpoint(1, 0.5f);
    gp->SetState(S::died);
    // The third run is waiting for an answer, so its death is not counted until dead is set.
    EXPECT_EQ(services->GetProgress(Achievement::Die), 1);
    gp->SetState(S::dead);
    EXPECT_EQ(services->GetProgress(Achievement::Die), 2);
    EXPECT_EQ(selected().totalRetries, 3);
}

struct HelperCase {
    const char* name;
    bool spendShield;
    bool useCheckpoint;
    bool perfect;
};

TEST_F(RunTest, HelpersSpoilThePerfectRun) {
    const HelperCase cases[] = {
        {"shield", true, false, false}, {"checkpoint", false, true, false}, {"none", false, false, true}};
    for (const auto& c : cases) {
        // Starts the record afresh, or a perfect run of an earlier case could be read as the
        // result of this one. The id has to be given again because the assignment replaces it.
        selected() = GameManager::Level{};
        selected().levelId = "LEVEL2";
        gp->SetState(S::restart);
        gp->PlaySelectedLevel();
        if (c.spendShield) {
            gp->ActivateShield();
            gp->SpendShield();
        }
        if (c.useCheckpoint) {
            gp->HitCheckpoint(1, 0.5f);
            gp->SetState(S::died);
            gp->SetState(S::useCheckpoint);
            // Using the checkpoint ends in waiting, so the run has to be started again to reach
            // the end.
            gp->PlaySelectedLevel();
        }
        gp->PercentageIncreased(1);
        gp->SetState(S::gameOver);
        EXPECT_EQ(selected().perfectRunCompleted, c.perfect) << c.name;
        EXPECT_FLOAT_EQ(selected().percentageCompleted, 1.0f) << c.name;
    }
}

// Everything a run can change for the player, read at once.
struct RunMarks {
    int retries, seconds, checkpoints, shields, diamonds, crowns;
    float percentage;
    bool perfect, rewarded;
    int die, useCheckpoint, useShield;
    std::size_t analyticsEvents;
    std::string menu;
    bool operator==(const RunMarks&) const = default;
};

// A watched run changes nothing a played run changes, and its end shows no end screen; the
// same run played changes each row it is meant to.
TEST_F(RunTest, AWatchedRunChangesNothingThatAPlayedRunChanges) {
    auto marks = [&] {
        const GameManager::Level& l = selected();
        // Saved and unsaved uses are added up, so the sum does not depend on whether a run's uses
        // have been saved yet.
        return RunMarks{l.totalRetries, l.timeSpentInSeconds, l.checkpointsUsed + l.unsavedCheckpoints,
                        l.shieldsUsed + l.unsavedShields, l.diamondsCollected, l.crownsCollected, l.percentageCompleted,
                        l.perfectRunCompleted, l.rewardRecieved, services->GetProgress(Achievement::Die),
                        services->GetProgress(Achievement::UseCheckpoint), services->GetProgress(Achievement::UseShield),
                        analytics.events.size(), ui->GetCurrentMenuID()};
    };
    struct Case {
        // run plays one whole run and is called twice, watched and then played; played compares
        // the marks of the second with those from before.
        const char* name;
        std::function<void()> run;
        std::function<bool(const RunMarks& before, const RunMarks& after)> played; // what playing it changes
    };
    const std::vector<Case> cases = {
        {"a death",
         [&] {
             gp->PlaySelectedLevel();
             Frame(2.0f);
             gp->PercentageIncreased(0.3f);
             gp->SetState(S::died);
         },
         [](const RunMarks& a, const RunMarks& b) {
             // The two events are level_start and level_fail. Deaths are compared with the value
             // before, because achievement progress carries over from case to case.
             return b.retries == a.retries + 1 && b.seconds > a.seconds && b.die == a.die + 1 && b.percentage > a.percentage &&
                    b.analyticsEvents == a.analyticsEvents + 2 && b.menu == "MENU_ENDSCREEN";
         }},
        {"a checkpoint and a shield, then the end",
         [&] {
             gp->PlaySelectedLevel();
             gp->HitCheckpoint(1, 0.5f);
             gp->SetState(S::died);
             gp->SetState(S::useCheckpoint);
             gp->PlaySelectedLevel();
             gp->ActivateShield();
             gp->SpendShield();
             gp->PercentageIncreased(1);
             gp->SetState(S::gameOver);
         },
         [](const RunMarks& a, const RunMarks& b) {
             return b.checkpoints == a.checkpoints + 1 && b.shields == a.shields + 1 && b.useCheckpoint == a.useCheckpoint + 1 &&
                    b.useShield == a.useShield + 1 && b.percentage == 1 && b.rewarded;
         }},
        {"a perfect run",
         [&] {
             gp->PlaySelectedLevel();
             for (int i = 0; i < game->diamondsPerLevel; ++i) gp->CollectedDiamond();
             for (int i = 0; i < game->crownsPerLevel; ++i) gp->CollectedCrown();
             gp->PercentageIncreased(1);
             gp->SetState(S::gameOver);
         },
         [](const RunMarks&, const RunMarks& b) { return b.perfect && b.percentage == 1 && b.menu == "MENU_ENDSCREEN"; }},
    };
    for (const Case& c : cases) {
        selected() = GameManager::Level{};
        selected().levelId = "LEVEL2";
        gp->SetState(S::restart);
        // An earlier case leaves the end screen up. Without the in-game menu back, a watched run
        // that opened the end screen would show no difference.
        ui->PushIn("MENU_INGAME");
        ui->Tick();
        const RunMarks before = marks();
        // The watched run goes first, so the marks taken before it serve for both runs once it has
        // been shown to change nothing.
        gp->watching = true;
        c.run();
        EXPECT_TRUE(gp->watchedRunOver || gp->GetGameplayState() == S::died) << c.name;
        // A run left waiting at a checkpoint is declined, so that every case comes to its end
        // before the marks are compared.
        if (gp->GetGameplayState() == S::died) gp->SetState(S::dead);
        EXPECT_TRUE(gp->watchedRunOver) << c.name;
        EXPECT_EQ(marks(), before) << c.name << ": the watched run changed something";

        // Both flags are cleared by hand; watchedRunOver must be false here for the last check to
        // show that a played run leaves it alone.
        gp->watching = false;
        gp->watchedRunOver = false;
        gp->SetState(S::restart);
        c.run();
        if (gp->GetGameplayState() == S::died) gp->SetState(S::dead);
        const RunMarks after = marks();
        EXPECT_TRUE(c.played(before, after)) << c.name << ": the played run did not change what it should: retries "
                                             << after.retries << ", checkpoints " << after.checkpoints << ", shields "
                                             << after.shields << ", perfect " << after.perfect << ", menu " << after.menu;
        EXPECT_FALSE(gp->watchedRunOver) << c.name;
    }
}

TEST_F(RunTest, ShieldAbsorbsOneHit) {
    gp->PlaySelectedLevel();
    EXPECT_FALSE(gp->IsShieldActive());
    gp->ActivateShield();
    EXPECT_TRUE(gp->IsShieldActive());
    gp->SpendShield();
    EXPECT_FALSE(gp->IsShieldActive());
    EXPECT_TRUE(gp->hasUsedShield);
    EXPECT_EQ(gp->GetShieldsCurrentlySpent(), 1);
    EXPECT_EQ(shieldBroke, 1);
    EXPECT_EQ(services->GetProgress(Achievement::UseShield), 1);
    // Clears the counts of shields but not hasUsedShield, which has to outlast it: a spent shield
    // still spoils the perfect run.
    gp->SaveSpentLifeAndShields();
    EXPECT_EQ(gp->shieldsActive, 0);
    EXPECT_EQ(gp->shieldsSpent, 0);
    EXPECT_TRUE(gp->hasUsedShield);
}

TEST_F(RunTest, GameTimeFollowsTheScaledStepAndCountsOnlyWhilePlaying) {
    // Before the run starts the step is passed on but not added to the play time; of the two steps
    // after, 0.25 and 0, the sum is 0.25.
    Frame(0.25f);
    EXPECT_FLOAT_EQ(gp->gameplayDeltaTime, 0.25f);
    EXPECT_EQ(gp->playTime, 0.0f);
    gp->PlaySelectedLevel();
    Frame(0.25f);
    Frame(0.0f);
    EXPECT_EQ(gp->gameplayDeltaTime, 0.0f);
    EXPECT_FLOAT_EQ(gp->playTime, 0.25f);
}

TEST_F(RunTest, RepeatedCheckpointOverwritesSavedValues) {
    gp->PlaySelectedLevel();
    gp->CollectedDiamond();
    gp->HitCheckpoint(1, 0.2f);
    gp->CollectedDiamond();
    gp->CollectedCrown();
    // The same index again is not ignored: percentage and counts are replaced by the newer ones
    // and the event is sent once more.
    gp->HitCheckpoint(1, 0.3f);
    EXPECT_EQ(gp->checkpointReached, 1);
    EXPECT_FLOAT_EQ(gp->GetCheckpointPercentage(), 0.3f);
    EXPECT_EQ(gp->checkpointDiamonds, 2);
    EXPECT_EQ(gp->checkpointCrowns, 1);
    EXPECT_EQ(reached, (std::vector<float>{0.2f, 0.3f}));
}

TEST_F(RunTest, CheckpointPopupAfterTheRunEndedOnlyLetsTimeRun) {
    gp->PlaySelectedLevel();
    gp->SetState(S::died);
    ASSERT_EQ(Time::timeScale, 0.0f);
    // No checkpoint was reached, so the run is already in waiting and CheckState lets the clock
    // run without opening the popup.
    GameObject::Create("DeathPresentation")->AddComponent<CheckCheckpointState>()->CheckState();
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
}

TEST_F(RunTest, PercentageIsClampedAndMayGoDown) {
    // 0.2 after 1.5 gives 0.2: the value is set, not kept as a maximum.
    const float in[] = {-0.5f, 0.7f, 1.5f, 0.2f};
    const float out[] = {0.0f, 0.7f, 1.0f, 0.2f};
    for (int i = 0; i < 4; ++i) {
        gp->PercentageIncreased(in[i]);
        EXPECT_FLOAT_EQ(gp->GetPercentCompleted(), out[i]);
    }
}

TEST_F(RunTest, ResultLineCarriesTheRunStateAndCounters) {
    gp->PlaySelectedLevel();
    gp->CollectedDiamond();
    gp->PercentageIncreased(0.5f);
    gp->HitCheckpoint(1, 0.4f);
    // With the checkpoint reached the state stays died; without it the line would read waiting.
    gp->SetState(S::died);
    const nlohmann::json state = engine::Application::ResultJson({})["state"];
    EXPECT_EQ(state["state"], "died");
    EXPECT_EQ(state["diamondsCollected"], 1);
    EXPECT_FLOAT_EQ(state["percentageCompleted"].get<float>(), 0.5f);
    EXPECT_EQ(state["checkpointReached"], 1);
    // After the reset there is no run to describe, and the result still answers, with the state
    // none.
    engine::SceneRuntime::Reset();
    EXPECT_EQ(engine::Application::ResultJson({})["state"]["state"], "none");
}

} // namespace
