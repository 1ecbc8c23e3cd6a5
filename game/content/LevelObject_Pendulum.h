#pragma once
// LevelObject_Pendulum: a blade that swings across the lanes once it has landed, one swing
// through the middle per beat of the level's tempo (its clips are authored for one beat per
// second and play at tempo / 60). Animator: trigger "Swing", state "Start". The trail is left
// off for a pendulum that flies in with a yaw of exactly 90 or 270 degrees.
// Prefab "prefabs/LevelObject_Pendulum"; its "level" is bound by the level scene.
// Chart parameters: none beyond the base.
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine {
class Animator;
class TrailRenderer;
} // namespace engine
class Level;

class LevelObject_Pendulum : public LevelObject {
public:
    engine::Ref<Level> level;
    engine::Ref<engine::Animator> pendulumAnimator;
    engine::Ref<engine::TrailRenderer> trail;

    // Animator speed at the level's tempo: beats per second.
    float TempoSpeed() const;

    void Update() override;
    void ObjectInPlace() override;
    void Restart() override;

private:
    bool m_warnedUnbound = false;
    void StartSetup();
};
