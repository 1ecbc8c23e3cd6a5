/*
 * Translates the run's state into animator bools once per update. Update gathers the inputs from
 * the level manager, the gameplay manager and the player, and PoseFor turns them into a pose
 * without touching any object.
 */
#include "game/presentation/RunnerBody.h"

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelIntro.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"

RunnerBody::Pose RunnerBody::PoseFor(bool levelLoaded, GameplayState state, bool paused, float jumpTimer,
                                     float slideTimer, bool dead) {
    Pose p;
    p.shown = levelLoaded;
    p.dead = levelLoaded && dead;
    // Jumping and gliding both build on playing, so a pause or death clears them too. With both
    // timers above 0, only jumping is set.
    p.playing = state == GameplayState::playing && !paused && !p.dead;
    p.jumping = p.playing && jumpTimer > 0;
    p.gliding = p.playing && !p.jumping && slideTimer > 0;
    return p;
}

void RunnerBody::Update() {
    engine::Animator* a = animator.get();
    Player* pl = player.get();
    LevelManager* lm = LevelManager::Instance;
    if (!a || !pl || !GameplayManager::Instance || !lm) return;
    const Level* level = lm->GetLoadedLevel();
    // The intro level counts as no level, which keeps the body hidden there.
    const bool levelLoaded = level && !dynamic_cast<const LevelIntro*>(level);
    // Without a camera animator the runner counts as alive.
    const bool dead = pl->cameraOffsetAnimator && pl->cameraOffsetAnimator->GetBool("Dead");
    const Pose p = PoseFor(levelLoaded, GameplayManager::Instance->GetGameplayState(), lm->IsPaused(), pl->jumpTimer,
                           pl->slideTimer, dead);
    a->SetBool("Shown", p.shown);
    a->SetBool("Playing", p.playing);
    a->SetBool("Jumping", p.jumping);
    a->SetBool("Gliding", p.gliding);
    a->SetBool("Dead", p.dead);
}

ENGINE_COMPONENT(RunnerBody) {
    type.Base<engine::Behaviour>().Field("player", &RunnerBody::player).Field("animator", &RunnerBody::animator);
}
