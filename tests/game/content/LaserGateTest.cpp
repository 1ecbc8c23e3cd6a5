/*
 * Checks the laser gate from its ray flags up to the player's death. The first group instantiates
 * the prefab alone and wakes it by calling OnTriggerEnter directly, then steps frames and reads
 * which beams are on. Tests about timing or materials switch the gate's animator off so they can
 * set the flags themselves, while the order tests leave it on to play the clips. The last group
 * builds the gate into a level, because the fade and kill looks are applied through the level
 * manager.
 */
#include <array>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/Laser.h"
#include "game/content/LevelDecore_Animated.h"

namespace {

// Holds one gate made from the prefab, outside any level. Make must come first in each test, since
// `gate` is null until then.
class LaserGateTest : public kindsrig::KindsRigTest {
protected:
    LevelDecore_Animated* gate = nullptr;
    void Make() {
        auto p = engine::Resources::Load<engine::Prefab>("prefabs/LevelDecore_LaserGate");
        gate = engine::Object::Instantiate(p)->GetComponent<LevelDecore_Animated>();
        Frames(1);
    }
    engine::GameObject* Beam(int ray) const {
        return gate->transform()->Find("Ray" + std::to_string(ray) + "/Beam")->gameObject();
    }
    // One character per ray, ray 0 first: with only ray 1 lit the result is ".#.". It reads the
    // beam object's own active state, so it shows what the player would see and not the flag
    // behind it.
    std::string Lit() const {
        std::string s;
        for (int i = 0; i < 3; ++i) s += Beam(i)->activeSelf() ? '#' : '.';
        return s;
    }
};

// A beam's look follows its flag and holds for 0.2 s of game time after the flag drops.
TEST_F(LaserGateTest, RayHoldsItsLookForAFifthOfASecond) {
    Make();
    gate->GetComponent<engine::Animator>()->SetEnabled(false); // flags by hand
    gate->OnTriggerEnter(body);
    LevelDecore_Animated::LaserRay& ray = gate->laserRays[1];
    ray.laser->active = true;
    Frames(3);
    EXPECT_TRUE(ray.laserAnimator->GetBool("Active"));
    // While the flag is up the timer is held at its full value; the countdown starts only once the
    // flag drops.
    EXPECT_FLOAT_EQ(ray.laserTimer, 0.2f);
    EXPECT_EQ(Lit(), ".#.");
    ray.laser->active = false;
    // At 60 frames a second 0.2 s is 12 frames. After 11 the look must still hold, and 2 more take
    // it past the end, which leaves a frame of slack for rounding.
    Frames(11);
    EXPECT_TRUE(ray.laserAnimator->GetBool("Active"));
    Frames(2);
    EXPECT_FALSE(ray.laserAnimator->GetBool("Active"));
    EXPECT_EQ(Lit(), "...");
}

// Paused, the rays hold as they are.
TEST_F(LaserGateTest, PauseHoldsTheRays) {
    Make();
    gate->GetComponent<engine::Animator>()->SetEnabled(false);
    gate->OnTriggerEnter(body);
    LevelDecore_Animated::LaserRay& ray = gate->laserRays[0];
    ray.laser->active = true;
    Frames(1);
    ray.laser->active = false;
    // Three frames into the countdown, so the timer is running and not yet empty when the pause
    // comes. The 60 frames that follow are a full second, far more than the hold would last
    // unpaused.
    Frames(3);
    lm->PauseLevel();
    const float held = ray.laserTimer;
    Frames(60);
    EXPECT_EQ(ray.laserTimer, held);
    EXPECT_TRUE(ray.laserAnimator->GetBool("Active"));
}

struct OrderCase {
    const char* type;
    // Same notation as Lit(), which returns a std::string, so the comparison is by text and not by
    // pointer.
    std::array<const char*, 3> lit; // at 0.25, 0.75 and 1.25 s after the player enters
};

class LaserOrderTest : public LaserGateTest, public ::testing::WithParamInterface<OrderCase> {};

// The authored clips light the rays in the gate's order; a ray stays lit 0.2 s past its slot.
TEST_P(LaserOrderTest, RaysLightInOrder) {
    const OrderCase& c = GetParam();
    Make();
    // Any name other than the three tested for falls through to leftToRight, so a misspelt case
    // would run in that order. The type is set before the gate wakes because waking passes it to
    // the animator.
    gate->animationType = std::string(c.type) == "rightToLeft" ? LevelDecore_Animated::Type::rightToLeft
                        : std::string(c.type) == "middleOut"   ? LevelDecore_Animated::Type::middleOut
                        : std::string(c.type) == "endsIn"      ? LevelDecore_Animated::Type::endsIn
                                                               : LevelDecore_Animated::Type::leftToRight;
    gate->OnTriggerEnter(body);
    EXPECT_FLOAT_EQ(gate->animator->GetFloat("Type"), static_cast<float>(static_cast<int>(gate->animationType)));
    // Samples at frames 16, 46 and 76, near the middle of each half-second slot. A ray whose slot
    // ends at frame 30 holds its look until about frame 42, so it is dark again by frame 46 and
    // does not blur into the next sample.
    Frames(16);
    EXPECT_EQ(Lit(), c.lit[0]) << c.type;
    Frames(30);
    EXPECT_EQ(Lit(), c.lit[1]) << c.type;
    Frames(30);
    EXPECT_EQ(Lit(), c.lit[2]) << c.type;
}

// The last two orders use only two slots, so their third sample expects every ray dark. The type
// doubles as the test name and must therefore be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Orders, LaserOrderTest,
                         ::testing::Values(OrderCase{"leftToRight", {"#..", ".#.", "..#"}},
                                           OrderCase{"rightToLeft", {"..#", ".#.", "#.."}},
                                           OrderCase{"middleOut", {".#.", "#.#", "..."}},
                                           OrderCase{"endsIn", {"#.#", ".#.", "..."}}),
                         [](const auto& p) { return std::string(p.param.type); });

// Restart has to clear the flags even on a gate that is not active; skipping an idle gate would
// leave these beams lit for the next run.
TEST_F(LaserGateTest, RestartClearsEveryBeamEvenIfNeverActivated) {
    Make();
    gate->GetComponent<engine::Animator>()->SetEnabled(false);
    for (auto& r : gate->laserRays) r.laser->active = true;
    gate->Restart();
    for (auto& r : gate->laserRays) EXPECT_FALSE(r.laser->active);
    EXPECT_FALSE(gate->active);

    gate->OnTriggerEnter(body);
    // A second contact must leave the gate awake, not toggle it off.
    gate->OnTriggerEnter(body);
    EXPECT_TRUE(gate->active);
    EXPECT_TRUE(gate->animator->GetBool("Active"));
    EXPECT_FLOAT_EQ(gate->animator->GetFloat("Type"), 0);
}

// An override without its own materials takes those of the base kill object at its index; one
// with neither keeps what it shows.
TEST_F(LaserGateTest, OverrideMaterialsFallBackToTheBaseList) {
    Make();
    auto own = std::make_shared<engine::Material>(), baseDefault = std::make_shared<engine::Material>(),
         baseIndicate = std::make_shared<engine::Material>();
    for (auto& k : gate->animatedKillObjects) k.defaultMaterial = k.indicateMaterial = nullptr;
    // The base list has a single entry, so only ray 0 has something to fall back on. Ray 2 gets an
    // indicate material of its own and ray 1 has neither.
    gate->killObjects.assign(1, {nullptr, nullptr, baseDefault, baseIndicate});
    gate->animatedKillObjects[2].indicateMaterial = own;
    const auto shown2 = gate->animatedKillObjects[2].meshRenderers[0]->sharedMaterial();
    const auto shown1 = gate->animatedKillObjects[1].meshRenderers[0]->sharedMaterial();
    for (int i = 0; i < 3; ++i) gate->ObjectKilledPlayer(gate->animatedKillObjects[i].killCollider);
    EXPECT_EQ(gate->animatedKillObjects[0].meshRenderers[0]->sharedMaterial(), baseIndicate);
    EXPECT_EQ(gate->animatedKillObjects[1].meshRenderers[0]->sharedMaterial(), shown1);
    EXPECT_EQ(gate->animatedKillObjects[2].meshRenderers[0]->sharedMaterial(), own);
    // Restart uses the same fallback for the default look: ray 0 returns to the base default,
    // while ray 2 has no default anywhere and keeps the material it was given for the kill.
    gate->Restart();
    EXPECT_EQ(gate->animatedKillObjects[0].meshRenderers[0]->sharedMaterial(), baseDefault);
    EXPECT_EQ(gate->animatedKillObjects[2].meshRenderers[0]->sharedMaterial(), own) << "no default: unchanged";
    (void)shown2;
}

// Puts the gate into a built level, so that the level manager finds it among the level's
// decoration when a death is reported.
class LaserDeathTest : public kindsrig::KindsRigTest {
protected:
    std::shared_ptr<engine::Material> fade = std::make_shared<engine::Material>();
    std::shared_ptr<engine::Material> kill = std::make_shared<engine::Material>();
    LevelDecore_Animated* gate = nullptr;
    engine::MeshRenderer* frame = nullptr;

    void Place(int tile) {
        lm->fadeMaterial = fade;
        lm->killMaterial = kill;
        BuildLevel({{"LevelDecore_LaserGate", tile, 0}}, 160);
        gate = dynamic_cast<LevelDecore_Animated*>(level->levelDecore.at(0).get());
        frame = gate->transform()->Find("Frame")->gameObject()->GetComponent<engine::MeshRenderer>();
        // With the clips stopped and every flag raised, all three beams are lit whatever the
        // gate's order.
        gate->GetComponent<engine::Animator>()->SetEnabled(false);
        gate->OnTriggerEnter(body);
        for (auto& r : gate->laserRays) r.laser->active = true;
        Frames(2); // beams on, colliders in the world
    }
    engine::Collider* BeamCollider(int i) const { return gate->animatedKillObjects[i].killCollider; }
    engine::MeshRenderer* BeamRenderer(int i) const { return gate->animatedKillObjects[i].meshRenderers[0]; }
    // Reports a death straight to the level manager without running the player into anything. `by`
    // may be null, meaning that no object did the killing.
    void Kill(engine::Collider* by) {
        lm->PlayerWasKilledByObject(by, player->rayPoint, player->playerNode->position());
    }
};

// A beam that killed the player shows the kill look; the gate standing between the camera's
// ray point and the player fades; one that does not stand in the way keeps its look.
TEST_F(LaserDeathTest, DeathCastFadesTheGateInTheWay) {
    Place(-1); // between the ray point behind the player and the player
    // Read before the kill, so the beams that did not kill can be compared with it afterwards.
    const std::string beamDefault = engine::Resources::PathOf(BeamRenderer(1)->sharedMaterial().get());
    Kill(BeamCollider(1));
    EXPECT_EQ(frame->sharedMaterial(), fade);
    EXPECT_EQ(engine::Resources::PathOf(BeamRenderer(1)->sharedMaterial().get()), "materials/Laser_Kill");
    EXPECT_EQ(engine::Resources::PathOf(BeamRenderer(0)->sharedMaterial().get()), beamDefault);
    EXPECT_TRUE(gate->indicatingHit);

    gate->FadeObjectsWithCollider(lm->raycastHits, 20); // later requests change nothing
    gate->Restart();
    EXPECT_FALSE(gate->indicatingHit);
    EXPECT_EQ(engine::Resources::PathOf(frame->sharedMaterial().get()), "materials/Laser_Frame");
    EXPECT_EQ(engine::Resources::PathOf(BeamRenderer(1)->sharedMaterial().get()), "materials/Laser_Beam");
}

TEST_F(LaserDeathTest, GateAheadIsNotInTheWay) {
    Place(6);
    // The cast from the ray point to the player still happens, but it ends short of a gate six
    // tiles ahead.
    Kill(nullptr); // a fall: nothing is marked as the killer
    EXPECT_EQ(engine::Resources::PathOf(frame->sharedMaterial().get()), "materials/Laser_Frame");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engine::Resources::PathOf(BeamRenderer(i)->sharedMaterial().get()), "materials/Laser_Beam");
    EXPECT_FALSE(gate->indicatingHit);
}

// The player running into a lit beam dies on it and the beam shows the kill look.
TEST_F(LaserDeathTest, RunningIntoALitBeamKills) {
    Place(6);
    Play();
    // The frame limit, 10 s at 60 frames a second, keeps a missed collision from hanging the test;
    // the next check then fails because the state is still playing.
    FramesUntil([&] { return gp->currentState != GameplayState::playing; }, 600);
    EXPECT_NE(gp->currentState, GameplayState::playing);
    EXPECT_NEAR(PlayerTile(), 6, 0.5f);
    EXPECT_EQ(engine::Resources::PathOf(BeamRenderer(1)->sharedMaterial().get()), "materials/Laser_Kill");
}

} // namespace
