#pragma once
// LevelObject_Hammer: a hammer beside the track that strikes across its lane every
// `beatsBetweenHammers` beats of the level's tempo once it has landed, up to `hammerAmount`
// strikes (0: no limit). Animator: trigger "Hammer"; the strike clip calls PlaySound (the
// first strike only sounds), Hammer (the impact: a camera-shake effect at `hammerHead`) and
// HammeredOnce; a strike takes 0.2 s, so shorter intervals strike as fast as the clip allows.
// Prefab "prefabs/LevelObject_Hammer"; its "level" is bound by the level scene.
// Chart parameters: beatsBetweenHammers (default 4), hammerAmount (default 0); the side it
// stands on comes from its placement (rotation y 0 strikes from the left, 180 from the right).
#include "engine/scene/Object.h"
#include "game/content/LevelObject.h"

namespace engine {
class Animator;
class Transform;
} // namespace engine
class Level;

class LevelObject_Hammer : public LevelObject {
public:
    engine::Ref<Level> level;
    engine::Ref<engine::Animator> hammerAnimator;
    engine::Ref<engine::Transform> hammerHead;
    int beatsBetweenHammers = 4;
    int hammerAmount = 0;
    int hammers = 0;
    float timer = 0;
    float timeBetweenHammers = 0; // seconds

    void Awake() override;
    void Update() override;
    void ObjectInPlace() override;
    void Restart() override;

    // Animation events of the strike.
    void PlaySound();
    void Hammer();
    void HammeredOnce();


private:
    bool m_warnedUnbound = false;
};
