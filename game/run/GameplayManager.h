#pragma once
#include <functional>
#include <optional>

#include "engine/core/Event.h"
#include "game/frame/Manager.h"
#include "game/presentation/ScreenEffects.h"
#include "game/run/GameplayState.h"
#include "game/run/Practice.h"
#include "game/run/PracticeMusic.h"
#include "game/run/RunClock.h"

namespace engine {
class AudioSource;
}

// One run of a level: its state machine, counters, last checkpoint, the run events and the
// run's game-time step.
class GameplayManager : public Manager {
public:
    static inline GameplayManager* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    ~GameplayManager() override { if (Instance == this) Instance = nullptr; }

    engine::Event<> StartLevel;
    engine::Event<> RestartLevel;
    engine::Event<> MoveToCheckpoint;
    engine::Event<float> ReachedCheckpoint;
    engine::Event<> PlayerDied;
    engine::Event<> GameOver;
    engine::Event<> ShieldBroke;
    engine::Event<CollectType> CollectedItem;
    engine::Event<ScreenEffects::FlashType> FullScreenFlash;

    // The frame's scaled time step; while the level's music plays on a sound device, how far
    // the music moved for the listener (RunClock), times the practice tempo.
    float gameplayDeltaTime = 0;
    // Set while the selected level is practised; a restart ends it (SetPractice after one).
    std::optional<Practice> practice;
    bool hasUsedShield = false;
    bool hasUsedCheckpoint = false;
    int checkpointReached = 0;
    float checkpointPercentage = 0;
    int checkpointDiamonds = 0;
    int checkpointCrowns = 0;
    float percentageCompleted = 0;
    int diamondsCollected = 0;
    int crownsCollected = 0;
    float playTime = 0;
    int shieldsActive = 0;
    int shieldsSpent = 0;
    GameplayState currentState = GameplayState::waiting;

    void Initialize() override;
    void Tick() override;

    void SetState(GameplayState state);
    GameplayState GetGameplayState() const { return currentState; }
    void PlaySelectedLevel();

    void HitCheckpoint(int checkpointIndex, float percentage);
    float GetCheckpointPercentage() const { return checkpointPercentage; }
    void ShowCheckpointPopup();

    void CollectedDiamond();
    void CollectedCrown();
    void FlashScreen(ScreenEffects::FlashType type);
    void PercentageIncreased(float percentage);
    float GetPercentCompleted() const { return percentageCompleted; }
    int GetDiamondsCollected() const { return diamondsCollected; }
    int GetCrownsCollected() const { return crownsCollected; }

    void ActivateShield() { shieldsActive += 1; }
    bool IsShieldActive() const { return shieldsActive - shieldsSpent > 0; }
    int GetShieldsCurrentlySpent() const { return shieldsSpent; }
    void SpendShield();
    void SaveSpentLifeAndShields();

    // The runs from now on are practice (or, with none, ordinary runs). Call after the restart
    // that sets up the run: the run then starts at the practice's checkpoint once the level is
    // there, and goes at its tempo.
    void SetPractice(std::optional<Practice> p);
    bool IsPractice() const { return practice.has_value(); }
    // The time scale of a run in motion: the practice tempo, else 1. Everything of the run
    // (movement, tweens, animators, physics, the bot) follows it; the music is stretched to it.
    float RunTimeScale() const { return practice ? practice->tempo : 1.0f; }
    // Whether this run started at a practice checkpoint instead of the level's start.
    bool StartedAtCheckpoint() const { return m_startedAtCheckpoint; }


    // A kept run being watched: it changes no record, statistic or achievement, and its end
    // sets watchedRunOver instead of showing the end screen.
    bool watching = false;
    bool watchedRunOver = false;

    RunClock runClock;
    // While a replay plays, the run's steps it kept replace the clock's (empty: the clock's).
    std::function<std::optional<float>()> stepSource;
    // The player's audio offset, seconds (positive: the sound reaches the player late).
    static double AudioOffsetSeconds();

private:
    static const engine::AudioSource* LevelMusic();
    // Before the run: the music at the practice tempo, the runner at the practice checkpoint.
    void PreparePractice();
    void PlaceAtCheckpoint(int checkpointIndex);
    void EnterState(GameplayState state);
    enum class LevelEvent { start, fail, complete };
    void ReportLevelEvent(LevelEvent kind);

    PracticeMusic m_practiceMusic;
    bool m_practicePlaced = false;
    bool m_startedAtCheckpoint = false;
};
