#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/run/GameplayState.h"

namespace engine {
class Animator;
}
class Player;

// The runner's visible body: tells its animator what the rig is doing through the bools
// "Shown", "Playing", "Jumping", "Gliding" and "Dead", so the clips can run, tuck, lie flat and
// burst. The body is shown only while a level is loaded: the menus and the intro have no runner.
class RunnerBody : public engine::Behaviour {
public:
    struct Pose {
        bool shown = false, playing = false, jumping = false, gliding = false, dead = false;
        bool operator==(const Pose&) const = default;
    };

    engine::Ref<Player> player;
    engine::Ref<engine::Animator> animator;

    // `dead` is the rig's own "Dead" (set by a death, cleared by a restart or a checkpoint), which
    // outlasts the run state's quick pass through gameOver to waiting. A jump shows over a glide
    // (a jump cuts a glide short); a paused run stands still.
    static Pose PoseFor(bool levelLoaded, GameplayState state, bool paused, float jumpTimer, float slideTimer, bool dead);

    void Update() override;
};
