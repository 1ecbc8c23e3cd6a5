/*
 * Derives the beat count from how far the follow root has moved along z, not from the audio. Tick
 * compares the current tile with the running total and raises Beat through IncreaseTotalBeats when
 * the player has advanced. A second pair of counters holds the values at the last checkpoint; the
 * run's ReachedCheckpoint event fills it and MoveToCheckpoint copies it back. Startup needs the
 * LevelManager's player to be set already, since Tick does nothing without the follow root.
 */
#include "game/run/BeatManager.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/Transform.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"

void BeatManager::Startup() {
    if (LevelManager::Instance && LevelManager::Instance->player)
        player = LevelManager::Instance->player->followRoot;
    // The flag keeps a repeated Startup from subscribing twice, which would overwrite the tokens
    // OnDestroy needs to unsubscribe.
    if (GameplayManager* gp = GameplayManager::Instance; gp && !m_subscribed) {
        engine::Ref<BeatManager> self(this);
        m_moveToken = gp->MoveToCheckpoint.Subscribe([self] {
            if (self) self->MoveToCheckpoint();
        });
        m_reachedToken = gp->ReachedCheckpoint.Subscribe([self](float p) {
            if (self) self->ReachedCheckpoint(p);
        });
        m_subscribed = true;
    }
}

void BeatManager::OnDestroy() {
    if (m_subscribed && GameplayManager::Instance) {
        GameplayManager::Instance->MoveToCheckpoint.Unsubscribe(m_moveToken);
        GameplayManager::Instance->ReachedCheckpoint.Unsubscribe(m_reachedToken);
    }
    m_subscribed = false;
}

void BeatManager::Tick() {
    if (!player) return;
    // Rounding up counts a tile as soon as the player is past its near edge: z = 6.0 is still tile
    // 4, z = 6.3 gives 4.2 and so tile 5.
    const int tile = static_cast<int>(std::ceil(player->position().z / LevelManager::kTileLength));
    if (tile > totalBeats) {
        IncreaseTotalBeats(tile - totalBeats);
    } else if (tile < totalBeats) {
        // The player was moved back, as by a restart: count again from there, silently.
        totalBeats = 0;
        beat = 1;
        checkpointsTotalBeats = 0;
        checkpointBeat = 1;
    }
}

namespace {

// Takes the bar position counted from 1; a value outside 1 to 4 gives "?" instead of reading past
// the array.
const char* BeatTypeName(int beatInBar) {
    static const char* const names[] = {"first", "second", "third", "fourth"};
    return beatInBar >= 1 && beatInBar <= 4 ? names[beatInBar - 1] : "?";
}

} // namespace

void BeatManager::IncreaseTotalBeats(int diff) {
    totalBeats += diff;
    beat += diff;
    if (beat > 4) beat = 1;
    // The counters are already updated here, so the trace and the Beat listeners both see the new
    // beat.
    if (engine::Trace::Enabled()) engine::Trace::Emit("beat", BeatTypeName(beat), {{"beat", totalBeats}, {"inBar", beat}});
    if (Beat.HasSubscribers()) Beat.Invoke(static_cast<BeatType>(beat - 1));
    TraceBeatWall();
}

// On a window, when the picture crossed the tile, in steady-clock seconds: the frame's start
// less the run the player made past the tile's edge. Sync measurements compare it with the
// sound.
void BeatManager::TraceBeatWall() const {
    if (engine::Time::frameStartNanos == 0 || !engine::Trace::Enabled() || !player) return;
    const Player* p = LevelManager::Instance ? LevelManager::Instance->player.get() : nullptr;
    if (!p || !(p->runSpeed > 0)) return;
    // Tile n begins at (n - 1) tile lengths. With 1.5-unit tiles, beat 5 begins at z = 6.0; a
    // player at 6.3 running 7.5 units a second crossed that edge 0.04 s before the frame started.
    const double past = player->position().z - (totalBeats - 1) * static_cast<double>(LevelManager::kTileLength);
    const double wall = static_cast<double>(engine::Time::frameStartNanos) * 1e-9 - past / p->runSpeed;
    engine::TraceFields line = {{"beat", totalBeats}, {"wall", wall}, {"frameStart", static_cast<double>(engine::Time::frameStartNanos) * 1e-9}};
    // What the run clock followed: the device's reading and the smoothed picture time.
    if (const GameplayManager* gp = GameplayManager::Instance; gp && gp->runClock.following()) {
        line.Add("heard", gp->runClock.heardSeconds());
        line.Add("picture", gp->runClock.pictureSeconds());
    }
    engine::Trace::Emit("beatWall", "Beat", line);
}

void BeatManager::ReachedCheckpoint(float /*percentage*/) {
    checkpointBeat = beat;
    checkpointsTotalBeats = totalBeats;
}

// The totals have to go back together with the player. Otherwise Tick would find a tile below
// totalBeats and take its moved-back branch, which also wipes the checkpoint counters.
void BeatManager::MoveToCheckpoint() {
    beat = checkpointBeat;
    totalBeats = checkpointsTotalBeats;
}

void BeatManager::Restart() {
    totalBeats = 0;
    beat = 1;
    checkpointsTotalBeats = 0;
    checkpointBeat = 1;
}

ENGINE_ENUM_NAMED(BeatManager::BeatType, "BeatManager.BeatType") {
    type.Value("first", BeatManager::BeatType::first)
        .Value("second", BeatManager::BeatType::second)
        .Value("third", BeatManager::BeatType::third)
        .Value("fourth", BeatManager::BeatType::fourth);
}

ENGINE_COMPONENT(BeatManager) { type.Base<Manager>().Method("Restart", &BeatManager::Restart); }
