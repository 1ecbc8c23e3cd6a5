/*
 * Puts level kinds into situations that a properly built level does not produce and checks that
 * they cope. The first test adds each kind to an empty object and drives it through landing,
 * triggers, animation events, three run states and a restart. The second builds a level with a
 * zero or negative tempo and checks the values derived from it. The third lands a timed kind twice
 * without a level and counts the warnings.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/reflect/Registry.h"
#include "game/content/LevelDecore_Animated.h"
#include "game/content/LevelObject_Cannon.h"
#include "game/content/LevelObject_Hammer.h"
#include "game/content/LevelObject_Pendulum.h"
#include "game/content/LevelObject_Rotator.h"

namespace {

// These strings serve as registry keys and as gtest case names, so each must match a registered
// type exactly and appear once.
const char* const kKinds[] = {"LevelObject_Animator",    "LevelObject_Breakable",     "LevelObject_Cannon",
                              "LevelObject_Collectable", "LevelObject_ColorSwitcher", "LevelObject_Disappearing",
                              "LevelObject_EndPortal",   "LevelObject_Hammer",        "LevelObject_KillObject",
                              "LevelObject_Pendulum",    "LevelObject_Rotator",       "LevelDecore_Animated"};

class BareKindTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<const char*> {};

// A kind with none of its parts authored (no animator, level, renderers or colliders) goes
// through landing, triggers, every run state, animation events and restarts without harm.
TEST_P(BareKindTest, RunsWithNothingAuthored) {
    // Looked up before anything is created, so an unregistered name fails here and not later as a
    // missing component.
    const engine::TypeInfo* type = engine::Registry::Find(GetParam());
    ASSERT_NE(type, nullptr);
    engine::GameObject* go = engine::GameObject::Create("Bare", startup);
    engine::Component* c = go->AddComponentByName(GetParam());
    ASSERT_NE(c, nullptr);
    // The list mixes two base classes. Calls that belong to one of them are made only if its cast
    // succeeds.
    auto* object = dynamic_cast<LevelObject*>(c);
    auto* decor = dynamic_cast<LevelDecore*>(c);
    if (object) object->ObjectInPlace();
    c->OnTriggerEnter(body);
    c->OnTriggerEnter(nullptr);
    if (auto* r = dynamic_cast<LevelObject_Rotator*>(c)) r->HitTrigger(body);
    // Each event goes to each kind, with no check that the kind offers a method of that name.
    for (const char* event : {"PlaySound", "Hammer", "HammeredOnce"}) engine::Registry::Invoke(c, event);
    for (GameplayState s : {GameplayState::playing, GameplayState::intro, GameplayState::waiting}) {
        // Writing the field directly bypasses SetState(), so the kind meets the new state only in
        // the 40 frames that follow.
        gp->currentState = s;
        Frames(40);
    }
    if (object) {
        object->Restart();
        EXPECT_FALSE(object->inPlace);
    }
    if (decor) {
        // The hit is reported before the restart, so the flag below is read after Restart() has
        // had a hit to clear up.
        decor->ObjectKilledPlayer(body);
        decor->FadeObjectsWithCollider(nullptr, 5);
        decor->Restart();
        EXPECT_FALSE(decor->indicatingHit);
    }
    Frames(2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BareKindTest, ::testing::ValuesIn(kKinds),
                         [](const auto& p) { return std::string(p.param); });

class TempoGuardTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<float> {};

// A level whose tempo is not positive leaves the timed kinds with finite, sane values.
TEST_P(TempoGuardTest, NonPositiveTempoKeepsTimersFinite) {
    BuildLevel({{"LevelObject_Hammer", 4, 3}, {"LevelObject_Cannon", 5, 3}, {"LevelObject_Pendulum", 6, 3}}, GetParam());
    auto* hammer = Kind<LevelObject_Hammer>(0);
    auto* cannon = Kind<LevelObject_Cannon>(1);
    auto* pendulum = Kind<LevelObject_Pendulum>(2);
    // Dividing by the tempo would give an infinite duration at 0 and a negative one at -120.
    // Infinity passes the greater-than-zero check, which is why finiteness is tested separately.
    EXPECT_GT(hammer->timeBetweenHammers, 0);
    EXPECT_TRUE(std::isfinite(hammer->timeBetweenHammers));
    EXPECT_GT(cannon->timer, 0);
    EXPECT_TRUE(std::isfinite(cannon->timer));
    // Zero is the expected speed for the negative tempo as well: -120 must not make the pendulum
    // swing backwards.
    EXPECT_EQ(pendulum->TempoSpeed(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Tempos, TempoGuardTest, ::testing::Values(0.0f, -120.0f));

} // namespace

namespace {

class UnboundTempoTest : public kindsrig::KindsRigTest, public ::testing::WithParamInterface<const char*> {};

// A timed kind that lands without its level says so once, naming itself.
TEST_P(UnboundTempoTest, LandingWithoutALevelWarnsOnce) {
    engine::GameObject* go = engine::GameObject::Create("Hammer_7", startup);
    auto* kind = dynamic_cast<LevelObject*>(go->AddComponentByName(GetParam()));
    ASSERT_NE(kind, nullptr);
    kind->ObjectInPlace();
    // The restart between the two landings must not re-arm the warning, so the count stays at one.
    kind->Restart();
    kind->ObjectInPlace();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(GetParam()), std::string::npos);
    // The object is called Hammer_7 for all three kinds, so only the type name checked above tells
    // which kind gave the warning.
    EXPECT_NE(warnings[0].find("\"Hammer_7\" has no level"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnboundTempoTest,
                         ::testing::Values("LevelObject_Hammer", "LevelObject_Cannon", "LevelObject_Pendulum"),
                         [](const auto& p) { return std::string(p.param); });

} // namespace
