#pragma once
// LevelDecore_Animated: a laser gate. When the player enters its trigger its animator (float
// "Type", bool "Active") lights the rays one after another in the order of `animationType`;
// each ray's own animator (bool "Active") follows its beam flag and holds it 0.2 s of game
// time after the flag drops. A lit beam kills. Prefab "prefabs/LevelDecore_LaserGate": three
// rays over the lanes −1, 0, +1; its clips light one slot of the order every 0.5 s over a 2 s
// bar whose last slot is dark, authored at 120 BPM (the chart compiler sets the animator's
// speed to the level's BPM / 120, so a slot is one beat). Its trigger wakes the gate as the
// runner's body reaches it when the runner crosses onto the tile four before the gate, so the
// slot lit on that beat is lit again as the runner passes the beams. The whole opening fades
// when a death is seen through it.
// Chart parameters: animationType ("leftToRight" | "rightToLeft" | "middleOut" | "endsIn").
#include <memory>
#include <vector>

#include "engine/scene/Object.h"
#include "game/content/LevelDecore.h"

namespace engine {
class Animator;
class Collider;
class Material;
class MeshRenderer;
} // namespace engine
class Laser;

class LevelDecore_Animated : public LevelDecore {
public:
    enum class Type : int { leftToRight = 0, rightToLeft = 1, middleOut = 2, endsIn = 3 };

    struct LaserRay {
        engine::Ref<Laser> laser;
        engine::Ref<engine::Animator> laserAnimator; // bool "Active"
        float laserTimer = 0;                        // seconds the lit look is held
    };
    // Materials come from the record itself; an empty one falls back to the base kill object
    // at the same index, and a part with neither keeps the material it shows.
    struct KillObjectOverride {
        std::vector<engine::Ref<engine::MeshRenderer>> meshRenderers;
        engine::Ref<engine::Collider> killCollider;
        std::shared_ptr<engine::Material> defaultMaterial;
        std::shared_ptr<engine::Material> indicateMaterial;
    };

    static constexpr float kRayHold = 0.2f;

    Type animationType = Type::leftToRight;
    std::vector<LaserRay> laserRays;
    std::vector<KillObjectOverride> animatedKillObjects;
    bool active = false;

    void Update() override;
    void Restart() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void ObjectKilledPlayer(engine::Collider* col) override;


private:
    std::shared_ptr<engine::Material> OverrideMaterial(std::size_t index, bool indicate) const;
};
