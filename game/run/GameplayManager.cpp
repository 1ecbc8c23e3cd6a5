/*
 * Runs the state machine of a single run and holds its score, checkpoint snapshot and shield
 * counters. SetState does the work of each transition and often moves straight on to another
 * state, while events tell the level, the beat counter and other listeners what happened. Tick
 * produces the time step for the run from the music-driven run clock. Practice and watched runs
 * pass through the same states, but are kept out of the player's records and the analytics.
 * Checkpoint data must be stored before MoveToCheckpoint is raised, because listeners restore
 * themselves from it.
 */
#include "game/run/GameplayManager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/BeatManager.h"
#include "game/run/Checkpoint.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"
#include "game/services/GameServiceManager.h"
#include "game/ui/UIManager.h"
#include "platform/Analytics.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

const char* GameplayStateName(GameplayState state) {
    switch (state) {
    case GameplayState::waiting: return "waiting";
    case GameplayState::playing: return "playing";
    case GameplayState::died: return "died";
    case GameplayState::dead: return "dead";
    case GameplayState::useCheckpoint: return "useCheckpoint";
    case GameplayState::gameOver: return "gameOver";
    case GameplayState::restart: return "restart";
    case GameplayState::intro: return "intro";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new state lacks a name.
    return "unknown";
}

namespace {

void AddProgress(GameServiceManager::AchievementType type) {
    if (GameServiceManager::Instance) GameServiceManager::Instance->IncreaseProgress(type, 1, true);
}

} // namespace

void GameplayManager::Initialize() {
    Instance = this;
    engine::Ref<GameplayManager> self(this);
    // The provider can be called after this manager is gone, so it checks its reference and then
    // reports the state "none".
    engine::Application::SetResultProvider([self]() -> nlohmann::json {
        if (!self) return {{"state", "none"}};
        const GameplayManager& g = *self;
        return {{"state", GameplayStateName(g.currentState)},
                {"percentageCompleted", g.percentageCompleted},
                {"diamondsCollected", g.diamondsCollected},
                {"crownsCollected", g.crownsCollected},
                {"playTime", g.playTime},
                {"checkpointReached", g.checkpointReached},
                {"hasUsedCheckpoint", g.hasUsedCheckpoint},
                {"hasUsedShield", g.hasUsedShield},
                {"shieldsActive", g.shieldsActive},
                {"shieldsSpent", g.shieldsSpent},
                {"practice", g.IsPractice()},
                {"tempo", g.RunTimeScale()}};
    });
}

const engine::AudioSource* GameplayManager::LevelMusic() {
    const LevelManager* lm = LevelManager::Instance;
    const Level* level = lm ? lm->GetLoadedLevel() : nullptr;
    return level ? level->music.get() : nullptr;
}

void GameplayManager::Tick() {
    // Comes before the clock step, so a practice placement made this frame has already moved the
    // player and rebased the clock.
    PreparePractice();
    float step = runClock.Step(LevelMusic(), engine::Time::deltaTime, engine::Time::timeScale, engine::Time::frameStartNanos,
                               AudioOffsetSeconds());
    // The stretched music moves by the listener's seconds, the run by the level's.
    if (runClock.following()) step *= RunTimeScale();
    gameplayDeltaTime = step;
    // A supplied step replaces the computed one as it is, with no tempo applied. When the source
    // returns no value, the computed step stays.
    if (stepSource)
        if (const std::optional<float> kept = stepSource()) gameplayDeltaTime = *kept;
    if (currentState == GameplayState::playing) playTime += gameplayDeltaTime;
}

// The stored offset is in milliseconds: 40 becomes 0.04 s. Without player stats it is zero.
double GameplayManager::AudioOffsetSeconds() {
    const GameManager* gm = GameManager::Instance;
    return gm && gm->playerStats ? gm->playerStats->audioOffset() / 1000.0 : 0.0;
}

// Records and traces the state without running any of its transition work, which SetState does.
void GameplayManager::EnterState(GameplayState state) {
    currentState = state;
    engine::Trace::Emit("state", GameplayStateName(state));
}

// Calls itself for follow-on states, so the nested transition finishes completely before the rest
// of the outer case runs. Code after a nested call can't assume currentState still equals state.
void GameplayManager::SetState(GameplayState state) {
    EnterState(state);
    LevelManager* level = LevelManager::Instance;
    switch (state) {
    case GameplayState::waiting:
    case GameplayState::intro:
        break;

    case GameplayState::playing:
        if (level) {
            // A run resumed from or placed at a checkpoint keeps the music position set there; a
            // run from the start takes the music back to 0.
            if (hasUsedCheckpoint || m_startedAtCheckpoint) level->UnPauseLevel(true);
            else level->SkipMusicTo(0);
        }
        engine::Time::timeScale = RunTimeScale();
        // Follows the music calls above, so the clock is rebased on where the music now stands,
        // and precedes StartLevel, so its listeners run with the clock ready.
        runClock.Rebase(LevelMusic());
        if (StartLevel.HasSubscribers() && level && level->GetLoadedLevel()) StartLevel.Invoke();
        break;

    case GameplayState::died:
        if (level) level->PauseLevel();
        if (Platform::audio) Platform::audio->PlaySound("sfx_death");
        // Without a checkpoint the run ends here at once: the trace reads died, dead, gameOver,
        // waiting, and only then is PlayerDied raised. With one, the state stays died until the
        // player's choice sets another.
        if (checkpointReached <= 0) SetState(GameplayState::dead);
        if (PlayerDied.HasSubscribers()) PlayerDied.Invoke();
        break;

    case GameplayState::dead:
        if (GameOver.HasSubscribers()) GameOver.Invoke();
        SetState(GameplayState::gameOver);
        break;

    case GameplayState::useCheckpoint:
        // The state goes straight to waiting, so the continued run stands still until playing is
        // set again.
        EnterState(GameplayState::waiting);
        hasUsedCheckpoint = true;
        if (MoveToCheckpoint.HasSubscribers()) MoveToCheckpoint.Invoke();
        // Pickups made after the checkpoint are lost: with 3 diamonds at the checkpoint and 5 at
        // death, the run continues with 3.
        diamondsCollected = checkpointDiamonds;
        crownsCollected = checkpointCrowns;
        if (level) level->ResetToCheckpoint();
        runClock.Rebase(LevelMusic());
        if (engine::Trace::Enabled()) engine::Trace::Emit("continue", "checkpoint", {{"checkpoint", checkpointReached}});
        // Watched and practice runs do continue, but count neither towards the achievement nor as
        // a checkpoint use in GameManager.
        if (watching || practice) break;
        AddProgress(GameServiceManager::AchievementType::UseCheckpoint);
        if (GameManager::Instance) GameManager::Instance->CheckpointUsed();
        break;

    case GameplayState::gameOver:
        // A watched run leaves no result and opens no end screen; watchedRunOver is the sign that
        // it has finished.
        if (watching) {
            watchedRunOver = true;
            SetState(GameplayState::waiting);
            break;
        }
        if (!practice) {
            if (!GameManager::IsCompletion(percentageCompleted)) ReportLevelEvent(LevelEvent::fail);
            else ReportLevelEvent(LevelEvent::complete);
            // The last argument marks a run that had help, from a checkpoint or a shield.
            if (GameManager::Instance)
                GameManager::Instance->GameOver(percentageCompleted, diamondsCollected, crownsCollected, playTime,
                                                hasUsedCheckpoint || hasUsedShield);
            // The fall after the end portal ends a completed run; it is no death.
            if (percentageCompleted < 1) AddProgress(GameServiceManager::AchievementType::Die);
        }
        SetState(GameplayState::waiting);
        if (UIManager::Instance) {
            UIManager::Instance->PushIn("MENU_ENDSCREEN");
            UIManager::Instance->PushOutInstant();
        }
        break;

    case GameplayState::restart:
        // The fields are cleared before RestartLevel is raised, so its listeners already see a
        // fresh run.
        hasUsedShield = false;
        hasUsedCheckpoint = false;
        checkpointPercentage = 0;
        checkpointReached = 0;
        percentageCompleted = 0;
        diamondsCollected = 0;
        crownsCollected = 0;
        playTime = 0;
        shieldsActive = 0;
        shieldsSpent = 0;
        // A practice goes on over restarts; its next run starts at its checkpoint again. Until
        // it starts, menus move at the normal pace.
        m_practicePlaced = false;
        engine::Time::timeScale = 1;
        m_startedAtCheckpoint = false;
        if (RestartLevel.HasSubscribers()) RestartLevel.Invoke();
        runClock.Rebase(LevelMusic());
        SetState(GameplayState::waiting);
        break;
    }
}

void GameplayManager::PlaySelectedLevel() {
    SetState(GameplayState::playing);
    if (!practice && !watching) ReportLevelEvent(LevelEvent::start);
}

// An empty value ends the practice. A tempo that isn't offered falls back to 1 while the rest of
// the practice is kept. Clearing m_practicePlaced lets the next Tick in the waiting state move the
// player to the chosen checkpoint.
void GameplayManager::SetPractice(std::optional<Practice> p) {
    if (p && !Practice::IsTempo(p->tempo)) {
        engine::Log::Warning("practice: tempo " + std::to_string(p->tempo) + " is not offered; the level plays at its own");
        p->tempo = 1;
    }
    practice = p;
    m_practicePlaced = false;
    if (engine::Trace::Enabled())
        engine::Trace::Emit("practice", p ? "on" : "off",
                            p ? engine::TraceFields{{"tempo", p->tempo}, {"fromCheckpoint", p->fromCheckpoint}} : engine::TraceFields{});
}

// Called on every Tick but leaves a run in progress alone, so neither tempo nor position is
// changed under the player.
void GameplayManager::PreparePractice() {
    if (currentState == GameplayState::playing) return;
    LevelManager* lm = LevelManager::Instance;
    Level* level = lm ? lm->GetLoadedLevel() : nullptr;
    if (!level) return;
    if (level->music) m_practiceMusic.Apply(level->music.get(), RunTimeScale());
    if (practice && practice->fromCheckpoint > 0 && !m_practicePlaced && currentState == GameplayState::waiting) {
        // Set before the attempt, so a checkpoint the level doesn't have is warned about once and
        // not on every frame.
        m_practicePlaced = true;
        PlaceAtCheckpoint(practice->fromCheckpoint);
    }
}

// As a continue from a checkpoint passed in this run does, without the continue itself: no
// checkpoint counts as used.
void GameplayManager::PlaceAtCheckpoint(int checkpointIndex) {
    LevelManager* lm = LevelManager::Instance;
    Level* level = lm ? lm->GetLoadedLevel() : nullptr;
    if (!level || level->length <= 0) return;
    const Checkpoint* found = nullptr;
    // The loop doesn't stop at a match, so if two checkpoints share an index the last one is used.
    for (const auto& c : level->checkpoints)
        if (c && c->checkpointIndex == checkpointIndex) found = c.get();
    if (!found) {
        engine::Log::Warning("practice: the level has no checkpoint " + std::to_string(checkpointIndex) +
                             "; the run starts at the level's start");
        return;
    }
    const float length = static_cast<float>(level->length);
    const float percentage = found->transform()->position().z / LevelManager::kTileLength / length;
    // Turns the fraction back into a whole tile: z = 150 with 1.5-unit tiles is tile 100, or 0.5
    // of a level of length 200, and 0.5 * 200 is 100 again. Rounding absorbs float error that
    // truncation would turn into tile 99.
    const int tile = engine::Mathf::RoundToInt(percentage * length);
    checkpointReached = checkpointIndex;
    checkpointPercentage = percentage;
    checkpointDiamonds = checkpointCrowns = 0;
    lm->checkpointRotation = lm->RotationAtTile(tile).eulerAngles();
    if (BeatManager* bm = BeatManager::Instance) {
        // Where the bar stands on that tile in a run from the start.
        bm->checkpointsTotalBeats = tile;
        // The bar position starts at 1 and wraps after 4, so tile 100 gives 1 and tile 102 gives
        // 3.
        bm->checkpointBeat = tile % 4 + 1;
    }
    // BeatManager's handler copies the checkpoint counters written above into its live ones, so
    // raising this earlier would restore stale values.
    if (MoveToCheckpoint.HasSubscribers()) MoveToCheckpoint.Invoke();
    lm->ResetToCheckpoint();
    runClock.Rebase(LevelMusic());
    // Makes the playing state keep the music at the checkpoint, while hasUsedCheckpoint stays
    // false.
    m_startedAtCheckpoint = true;
    if (engine::Trace::Enabled())
        engine::Trace::Emit("practice", "placed", {{"checkpoint", checkpointIndex}, {"percentage", percentage}});
}

// Levels are numbered from 1 here, so selected index 0 is reported as level 1, which is also the
// number used without a GameManager.
void GameplayManager::ReportLevelEvent(LevelEvent kind) {
    IAnalytics* analytics = Platform::analytics;
    if (!analytics) return;
    int number = 1;
    std::string levelId;
    if (GameManager* gm = GameManager::Instance) {
        number = gm->GetSelectedLevelIndex() + 1;
        if (const GameManager::Level* l = gm->GetSelectedLevel()) levelId = l->levelId;
    }
    if (kind == LevelEvent::start) analytics->LevelStart(number, levelId);
    else if (kind == LevelEvent::fail) analytics->LevelFail(number, levelId, {{"percentage", static_cast<double>(percentageCompleted)}});
    else analytics->LevelComplete(number, levelId,
                                  {{"shieldsSpent", static_cast<long long>(shieldsSpent)}, {"usedCheckpoint", hasUsedCheckpoint}});
}

// Takes the snapshot that a continue restores. The newest checkpoint hit replaces the previous one
// whatever its index, and the snapshot is complete before ReachedCheckpoint is raised.
void GameplayManager::HitCheckpoint(int checkpointIndex, float percentage) {
    if (!practice && !watching && GameManager::Instance) GameManager::Instance->CheckpointReached(checkpointIndex);
    checkpointReached = checkpointIndex;
    checkpointPercentage = percentage;
    checkpointCrowns = crownsCollected;
    checkpointDiamonds = diamondsCollected;
    if (engine::Trace::Enabled())
        engine::Trace::Emit("checkpoint", "passed", {{"checkpoint", checkpointIndex}, {"percentage", percentage}});
    if (ReachedCheckpoint.HasSubscribers()) ReachedCheckpoint.Invoke(percentage);
}

// With no checkpoint there is nothing to offer, so the level is unpaused instead of a popup being
// shown.
void GameplayManager::ShowCheckpointPopup() {
    if (checkpointReached <= 0) {
        if (LevelManager::Instance) LevelManager::Instance->UnPauseLevel(false);
    } else if (UIManager::Instance) {
        UIManager::Instance->PopIn("POPUP_CHECKPOINT", false);
    }
}

void GameplayManager::CollectedDiamond() {
    // Pickups touched outside the playing state, such as after a death, don't count.
    if (currentState != GameplayState::playing) return;
    diamondsCollected += 1;
    if (engine::Trace::Enabled()) engine::Trace::Emit("pickup", "diamond", {{"count", diamondsCollected}});
    if (CollectedItem.HasSubscribers()) CollectedItem.Invoke(CollectType::diamond);
}

void GameplayManager::CollectedCrown() {
    if (currentState != GameplayState::playing) return;
    crownsCollected += 1;
    if (engine::Trace::Enabled()) engine::Trace::Emit("pickup", "crown", {{"count", crownsCollected}});
    if (CollectedItem.HasSubscribers()) CollectedItem.Invoke(CollectType::crown);
}

void GameplayManager::FlashScreen(ScreenEffects::FlashType type) {
    if (FullScreenFlash.HasSubscribers()) FullScreenFlash.Invoke(type);
}

// Stores the latest value, not the highest, limited to 0 to 1: 1.03 becomes 1, which gameOver
// treats as no death.
void GameplayManager::PercentageIncreased(float percentage) {
    percentageCompleted = std::clamp(percentage, 0.0f, 1.0f);
}

// hasUsedShield stays set until a restart, so the run's result is marked as helped even if the
// counters are cleared before it ends.
void GameplayManager::SpendShield() {
    shieldsSpent += 1;
    hasUsedShield = true;
    if (!practice && !watching && GameManager::Instance) GameManager::Instance->ShieldUsed();
    if (engine::Trace::Enabled()) engine::Trace::Emit("shieldSpent", "shield", {{"spent", shieldsSpent}});
    if (ShieldBroke.HasSubscribers()) ShieldBroke.Invoke();
    if (!practice && !watching) AddProgress(GameServiceManager::AchievementType::UseShield);
}

void GameplayManager::SaveSpentLifeAndShields() {
    shieldsActive = 0;
    shieldsSpent = 0;
}

ENGINE_ENUM(GameplayState) {
    type.Value("waiting", GameplayState::waiting)
        .Value("playing", GameplayState::playing)
        .Value("died", GameplayState::died)
        .Value("dead", GameplayState::dead)
        .Value("useCheckpoint", GameplayState::useCheckpoint)
        .Value("gameOver", GameplayState::gameOver)
        .Value("restart", GameplayState::restart)
        .Value("intro", GameplayState::intro);
}

ENGINE_ENUM(CollectType) { type.Value("diamond", CollectType::diamond).Value("crown", CollectType::crown); }

// The registered names are separate strings, so renaming a C++ method leaves the name it is
// registered under unchanged.
ENGINE_COMPONENT(GameplayManager) {
    type.Base<Manager>()
        .Method("SetState", &GameplayManager::SetState)
        .Method("PlaySelectedLevel", &GameplayManager::PlaySelectedLevel)
        .Method("ShowCheckpointPopup", &GameplayManager::ShowCheckpointPopup)
        .Method("ActivateShield", &GameplayManager::ActivateShield);
}
