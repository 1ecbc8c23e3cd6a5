/*
 * Plays a swinging animation in step with the level's tempo. Landing triggers the swing, and
 * Update sets the animator speed again each frame, so the blade freezes outside the playing and
 * intro states. Landing and restarting share StartSetup, which rewinds the animation and decides
 * about the trail.
 */
#include "game/content/LevelObject_Pendulum.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/reflect/Registry.h"
#include "engine/render/TrailRenderer.h"
#include "game/content/LevelObject_Run.h"
#include "game/run/Level.h"

namespace {
constexpr float kYawTolerance = 0.01f; // degrees
}

float LevelObject_Pendulum::TempoSpeed() const {
    const float bpm = level ? level->levelBPM : 120.0f;
    // 120 beats per minute, also the value without a level, give speed 2; a tempo of zero or less
    // stands still.
    return bpm > 0 ? bpm / 60.0f : 0.0f;
}

void LevelObject_Pendulum::Update() {
    if (!pendulumAnimator) return;
    const GameplayState state = LevelObject_Run::State();
    pendulumAnimator->speed = (state == GameplayState::playing || state == GameplayState::intro) ? TempoSpeed() : 0.0f;
}

void LevelObject_Pendulum::ObjectInPlace() {
    inPlace = true;
    if (!level) LevelObject_Run::WarnUnbound(this, m_warnedUnbound);
    if (pendulumAnimator) pendulumAnimator->SetTrigger("Swing");
    StartSetup();
}

void LevelObject_Pendulum::Restart() {
    LevelObject::Restart();
    StartSetup();
}

void LevelObject_Pendulum::StartSetup() {
    if (LevelObject_Run::Initialized(pendulumAnimator)) {
        pendulumAnimator->speed = TempoSpeed();
        pendulumAnimator->Play("Start", -1);
    }
    // Euler angles come back from a quaternion, so "exactly 90" allows for its rounding.
    const float yaw = startRot.eulerAngles().y;
    // A yaw read back as 89.995 is within 0.01 of 90 and still counts as sideways. Nothing here
    // turns the trail on again afterwards.
    const bool sideways = std::fabs(yaw - 90.0f) < kYawTolerance || std::fabs(yaw - 270.0f) < kYawTolerance;
    if (sideways && trail) trail->SetEnabled(false);
}

ENGINE_COMPONENT(LevelObject_Pendulum) {
    type.Base<LevelObject>()
        .Field("level", &LevelObject_Pendulum::level)
        .Field("pendulumAnimator", &LevelObject_Pendulum::pendulumAnimator)
        .Field("trail", &LevelObject_Pendulum::trail);
}
