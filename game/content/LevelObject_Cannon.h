#pragma once
// LevelObject_Cannon: fires one shot when it lands, and fires continuously once `timer` has
// run out. The wait is six beats of the level's tempo. Animator: trigger "Shoot"; the shot's
// clip calls PlaySound. Prefab "prefabs/LevelObject_Cannon"; its "level" is bound by the
// level scene.
// Chart parameters: none beyond the base (the lane and the facing come from its placement).
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine { class Animator; }
class Level;

class LevelObject_Cannon : public LevelObject {
public:
    static constexpr float kBeatsBeforeFire = 6;

    engine::Ref<Level> level;
    engine::Ref<engine::Animator> cannonAnimator;
    float timer = 0; // seconds left before continuous fire

    // Seconds of six beats at the level's tempo (120 beats per minute without a level).
    float FireDelay() const;

    void Awake() override;
    void Update() override;
    void ObjectInPlace() override;
    void Restart() override;
    // Animation event of the shot.
    void PlaySound();

private:
    bool m_warnedUnbound = false;
};
