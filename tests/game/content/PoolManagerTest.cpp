/*
 * Tests the object pool from setup to return, then two components that use it or work on
 * particles. Each test describes its pools through AddPool() and AddEntry(), then calls
 * Initialize(), which creates a root per pool and the preloaded copies, and Startup(), which
 * switches the copies off. Activation hands out an idle copy or adds one, and deactivation or a
 * restart brings it back under its root. Error messages are collected through a log sink, so tests
 * can check exactly what a bad request reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Prefab.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/content/OverrideParticleSystemAlpha.h"
#include "game/content/PlayParticle.h"
#include "game/content/PoolManager.h"
#include "game/content/PoolObject.h"
#include "game/content/PoolObject_ShakeTrigger.h"
#include "game/content/ResetParticle.h"

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using Type = PoolManager::ItemType;

namespace {

// Rotation and scale differ from the defaults, so a restored setup pose cannot be mistaken for a
// plain reset to identity.
const char* const kPuff = R"({"name": "Puff", "transform": {"rotation": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [{"type": "PoolObject"}]})";
// The radius of 3 is given on the pool component and not on the collider, so a collider with that
// radius proves that setup copied it over.
const char* const kShake = R"({"name": "Shake", "tag": "ShakeTrigger", "components": [
    {"type": "SphereCollider", "isTrigger": true},
    {"type": "PoolObject_ShakeTrigger", "radius": 3, "sphereCollider": ".:SphereCollider"}]})";
// A short burst that stops on its own, then goes home.
const char* const kSpark = R"({"name": "Spark", "components": [
    {"type": "ParticleSystem", "main": {"duration": 0.5, "loop": false, "startLifetime": 0.5},
     "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "count": 3}]}},
    {"type": "PoolObject", "objectParticleSystem": ".:ParticleSystem"},
    {"type": "ResetParticle"}]})";

class Pools : public ::testing::Test {
protected:
    PoolManager* pm = nullptr;
    // Receives error-level messages only; the sink drops everything else. Tests that provoke
    // errors in several steps clear it in between.
    std::vector<std::string> errors;

    void SetUp() override {
        // Starts from an empty runtime, so objects left by an earlier test cannot take part in
        // this one.
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("PoolTest"));
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::error) errors.emplace_back(m);
        });
        GameObject* managers = GameObject::Create("Managers");
        GameObject* go = GameObject::Create("PoolManager");
        go->transform()->SetParent(managers->transform());
        pm = go->AddComponent<PoolManager>();
    }
    void TearDown() override {
        // The slot is static and would otherwise carry this manager over into the next test.
        PoolManager::Instance = nullptr;
        // The sink captures this fixture, so it must be removed before the fixture is destroyed.
        engine::Log::SetSink(nullptr);
        engine::SceneRuntime::Reset();
    }
    static std::shared_ptr<engine::Prefab> Template(const char* json) {
        return engine::Prefab::Parse(json, "template.json");
    }
    // The returned reference points into pm->pools, and adding another pool may move the elements.
    // Add all entries of one pool before asking for the next.
    PoolManager::pool& AddPool(const std::string& name, Type type) {
        pm->pools.push_back({});
        pm->pools.back().poolName = name;
        pm->pools.back().type = type;
        return pm->pools.back();
    }
    // Must be called before Initialize(), which reads the entries to create their preloaded
    // copies. Each entry parses its own template, even when the JSON is the same.
    static void AddEntry(PoolManager::pool& p, const std::string& name, const char* json, int preload) {
        PoolManager::pool::objects e;
        e.name = name;
        e.prefab = Template(json);
        e.preloadAmount = preload;
        p.prefabs.push_back(std::move(e));
    }
    // The order matters: Startup() switches off the copies that Initialize() has made, and only
    // inactive copies count as idle for activation.
    void Start() {
        pm->Initialize();
        pm->Startup();
    }
    // Returns the live list, so a later call shows copies added or removed in the meantime. Both
    // indices follow the order in which pools and entries were added.
    std::vector<engine::Ref<PoolObject>>& Copies(int pool, int entry) {
        return pm->pools[static_cast<std::size_t>(pool)].prefabs[static_cast<std::size_t>(entry)].inPool;
    }
    Transform* Root(int pool) { return pm->pools[static_cast<std::size_t>(pool)].root.get(); }
};

TEST_F(Pools, SetupMakesRootsAndCopiesThatStartupDeactivates) {
    auto& effects = AddPool("Effects", Type::Effect);
    AddEntry(effects, "Effect_Puff", kPuff, 2);
    AddEntry(effects, "Effect_Shake", kShake, 1);
    // Startup() is held back here so that the state between the two steps can be examined.
    pm->Initialize();
    EXPECT_EQ(PoolManager::Instance, pm);
    ASSERT_NE(Root(0), nullptr);
    EXPECT_EQ(Root(0)->gameObject()->name, "Effects");
    EXPECT_EQ(Root(0)->parent(), pm->transform());
    ASSERT_EQ(Copies(0, 0).size(), 2u);
    ASSERT_EQ(Copies(0, 1).size(), 1u);
    EXPECT_TRUE(Copies(0, 0)[0]->gameObject()->activeSelf()); // the template's state, until Startup
    EXPECT_EQ(Copies(0, 0)[0]->objectRoot.get(), Root(0));
    // Setup records the template's scale, which Restart() later puts back.
    EXPECT_EQ(Copies(0, 0)[0]->startScale, Vector3(2, 2, 2));
    auto* shake = dynamic_cast<PoolObject_ShakeTrigger*>(Copies(0, 1)[0].get());
    ASSERT_NE(shake, nullptr);
    EXPECT_FLOAT_EQ(shake->GetComponent<engine::SphereCollider>()->radius, 3.0f);

    pm->Startup();
    for (auto& c : Copies(0, 0)) EXPECT_FALSE(c->gameObject()->activeSelf());
    EXPECT_FALSE(Copies(0, 1)[0]->gameObject()->activeSelf());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Pools, ActivationTakesIdleCopiesThenGrowsByOne) {
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Puff", kPuff, 2);
    Start();
    GameObject* holder = GameObject::Create("Holder");
    holder->transform()->localPosition = {5, 0, 0};

    PoolObject* a = pm->ActivateFromPool(Type::Effect, "Effect_Puff", holder->transform(), {1, 2, 3});
    ASSERT_EQ(a, Copies(0, 0)[0].get());
    EXPECT_TRUE(a->gameObject()->activeSelf());
    EXPECT_EQ(a->transform()->parent(), holder->transform());
    // The position is given in world space. Taken as local to the holder at x = 5, it would read
    // (6, 2, 3) here.
    EXPECT_EQ(a->transform()->position(), Vector3(1, 2, 3));

    PoolObject* b = pm->ActivateFromPool(Type::Effect, "Effect_Puff", nullptr, {0, 0, 7});
    ASSERT_EQ(b, Copies(0, 0)[1].get());
    EXPECT_EQ(b->transform()->parent(), Root(0)); // an empty parent leaves it under its root
    EXPECT_EQ(b->transform()->position(), Vector3(0, 0, 7));

    // Both preloaded copies are in use by now, so this request creates a third. It joins the end
    // of the list and is handed out already active.
    PoolObject* c = pm->ActivateFromPool(Type::Effect, "Effect_Puff", nullptr, {});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Copies(0, 0).size(), 3u);
    EXPECT_EQ(c, Copies(0, 0)[2].get());
    EXPECT_TRUE(c->gameObject()->activeSelf());
    EXPECT_EQ(c->transform()->parent(), Root(0));

    // A returned copy is the first idle one again: no new copy.
    pm->DeactivateFromPool(a);
    EXPECT_EQ(a->transform()->parent(), Root(0));
    EXPECT_EQ(pm->ActivateFromPool(Type::Effect, "Effect_Puff", nullptr, {}), a);
    EXPECT_EQ(Copies(0, 0).size(), 3u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Pools, RequestsThatNoEntryMatchesLogBothMessages) {
    AddEntry(AddPool("Coins", Type::Coin), "Effect_Puff", kPuff, 1);
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Puff", kPuff, 1);
    Start();
    // The cases cover an unknown name, a name that differs only in case, and a valid name under a
    // type that has no pool.
    struct { Type type; const char* name; } cases[] = {
        {Type::Effect, "Effect_Missing"}, {Type::Effect, "effect_puff"}, {Type::Obstacle, "Effect_Puff"}};
    for (const auto& c : cases) {
        errors.clear();
        EXPECT_EQ(pm->ActivateFromPool(c.type, c.name, nullptr, {}), nullptr) << c.name;
        // One failed request logs two messages. The list is cleared for each case, so the count
        // does not add up over the loop.
        ASSERT_EQ(errors.size(), 2u) << c.name;
        EXPECT_EQ(errors[0], std::string("PoolManager: ERROR: Extend Pool failed, wrong prefabName or type?: ") + c.name);
        EXPECT_EQ(errors[1], std::string("ERROR: Extend Pool failed, wrong prefabName: ") + c.name);
    }
    // The type picks the pool: the Coin pool's copy stays idle.
    pm->ActivateFromPool(Type::Effect, "Effect_Puff", nullptr, {});
    // Index 0 is the Coin pool and index 1 the Effect pool. Both hold an entry of the same name,
    // so only the type can decide between them.
    EXPECT_FALSE(Copies(0, 0)[0]->gameObject()->activeSelf());
    EXPECT_TRUE(Copies(1, 0)[0]->gameObject()->activeSelf());
}

TEST_F(Pools, ABrokenTemplateIsReportedNotCrashed) {
    auto& p = AddPool("Effects", Type::Effect);
    AddEntry(p, "NoTemplate", kPuff, 2);
    // The helper always parses a template, so the missing one is produced by dropping it
    // afterwards.
    p.prefabs[0].prefab.reset();
    AddEntry(p, "NoPoolObject", R"({"name": "Bare"})", 2);
    Start();
    EXPECT_TRUE(Copies(0, 0).empty());
    EXPECT_TRUE(Copies(0, 1).empty());
    EXPECT_EQ(pm->ActivateFromPool(Type::Effect, "NoPoolObject", nullptr, {}), nullptr);
    // Setup reports each broken entry and the failed activation adds its own messages. Only a
    // minimum is fixed, since the later checks look at the first two and the last.
    ASSERT_GE(errors.size(), 3u);
    EXPECT_NE(errors[0].find("NoTemplate"), std::string::npos);
    // The second message already belongs to the second entry, so a missing template is reported
    // once even though two copies were to be preloaded.
    EXPECT_NE(errors[1].find("has no PoolObject"), std::string::npos);
    EXPECT_EQ(errors.back(), "ERROR: Extend Pool failed, wrong prefabName: NoPoolObject");
}

TEST_F(Pools, RestartRestoresTheSetupPoseUnderItsRoot) {
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Puff", kPuff, 1);
    Start();
    GameObject* holder = GameObject::Create("Holder");
    // The tilted holder separates world from local position. World x = 4 is about 2.83 in the
    // holder's space, so carrying the local position over to the root would fail the x check
    // below.
    holder->transform()->SetEulerAngles({0, 0, 45});
    PoolObject* a = pm->ActivateFromPool(Type::Effect, "Effect_Puff", holder->transform(), {4, 0, 0});
    // Scale and rotation are both changed, so the values found after Restart() must come from the
    // recorded setup pose.
    a->transform()->localScale = {9, 9, 9};
    a->transform()->SetEulerAngles({10, 20, 30});
    a->Restart();
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_EQ(a->transform()->parent(), Root(0));
    EXPECT_EQ(a->transform()->localScale, Vector3(2, 2, 2));
    EXPECT_NEAR(a->transform()->eulerAngles().y, 90.0f, 1e-3f);
    EXPECT_NEAR(a->transform()->position().x, 4.0f, 1e-5f); // world position kept

    // Never set up: Restart leaves it as it is.
    auto* loose = GameObject::Create("Loose")->AddComponent<PoolObject>();
    loose->transform()->SetParent(holder->transform());
    loose->Restart();
    EXPECT_TRUE(loose->gameObject()->activeSelf());
    EXPECT_EQ(loose->transform()->parent(), holder->transform());
}

TEST_F(Pools, ResetPoolTouchesOnlyTheFirstPoolOfItsType) {
    auto& first = AddPool("First", Type::Effect);
    AddEntry(first, "A", kPuff, 1);
    AddEntry(first, "B", kPuff, 1);
    AddEntry(AddPool("Second", Type::Effect), "A", kPuff, 1);
    Start();
    // Switched on directly and not through activation, so every copy is active and any reset shows
    // up as an inactive one.
    for (auto* copies : {&Copies(0, 0), &Copies(0, 1), &Copies(1, 0)}) (*copies)[0]->gameObject()->SetActive(true);

    // With a name, only the copies of that entry are reset; its neighbour in the same pool stays
    // active.
    pm->ResetPool(Type::Effect, "B");
    EXPECT_TRUE(Copies(0, 0)[0]->gameObject()->activeSelf());
    EXPECT_FALSE(Copies(0, 1)[0]->gameObject()->activeSelf());

    // Without a name, the whole pool is reset, but the second pool of the same type is left alone.
    pm->ResetPool(Type::Effect);
    EXPECT_FALSE(Copies(0, 0)[0]->gameObject()->activeSelf());
    EXPECT_TRUE(Copies(1, 0)[0]->gameObject()->activeSelf());
}

TEST_F(Pools, ResetAllForgetsDestroyedCopiesAndResetsTheNextOne) {
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Puff", kPuff, 3);
    Start();
    GameObject* level = GameObject::Create("LevelObject");
    for (int i = 0; i < 3; ++i) pm->ActivateFromPool(Type::Effect, "Effect_Puff", level->transform(), {});
    PoolObject* third = Copies(0, 0)[2].get();
    // Destroying the middle copy leaves a dead reference at index 1. ResetAll() removes it, and
    // the third copy moves from index 2 to 1. A loop that removed an element and then stepped on
    // would skip that copy and leave it active.
    engine::Object::DestroyImmediate(Copies(0, 0)[1]->gameObject());
    pm->ResetAll();
    ASSERT_EQ(Copies(0, 0).size(), 2u);
    EXPECT_EQ(Copies(0, 0)[1].get(), third);
    for (auto& c : Copies(0, 0)) {
        EXPECT_FALSE(c->gameObject()->activeSelf());
        EXPECT_EQ(c->transform()->parent(), Root(0));
    }
    // Copies brought home survive the level that held them.
    engine::Object::DestroyImmediate(level);
    EXPECT_EQ(Copies(0, 0)[0].get() != nullptr && Copies(0, 0)[1].get() != nullptr, true);
}

TEST_F(Pools, DeactivatingASceneObject) {
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Puff", kPuff, 1);
    Start();
    GameObject* holder = GameObject::Create("Holder");
    // The first four fields describe the call: resetParent and type are passed on, and ownCopy
    // chooses between the pooled copy and an unrelated object. The last two are the state expected
    // afterwards.
    struct Case { const char* what; bool resetParent; Type type; bool ownCopy; bool active; bool underRoot; };
    const Case cases[] = {
        {"deactivate only", false, Type::Effect, true, false, false},
        {"restart", true, Type::Effect, true, false, true},
        {"wrong type", true, Type::Coin, true, true, false},
        {"not a copy", true, Type::Effect, false, true, false},
    };
    for (const Case& c : cases) {
        PoolObject* copy = pm->ActivateFromPool(Type::Effect, "Effect_Puff", holder->transform(), {});
        GameObject* other = GameObject::Create("Other");
        other->transform()->SetParent(holder->transform());
        GameObject* target = c.ownCopy ? copy->gameObject() : other;
        // Without resetParent the copy is switched off but stays under the holder; with it, the
        // copy also returns to its root. A type without a pool, or an object that is not a copy,
        // leaves the target untouched.
        pm->DeactivateFromPool(target, c.type, c.resetParent);
        EXPECT_EQ(target->activeSelf(), c.active) << c.what;
        EXPECT_EQ(target->transform()->parent() == Root(0), c.underRoot) << c.what;
        // Brings the copy home whatever the case did to it, so the next round gets the same one
        // and the pool does not grow.
        copy->Restart();
    }
    // Null is accepted by both overloads. The cast in the second call selects the one that takes a
    // PoolObject.
    pm->DeactivateFromPool(nullptr, Type::Effect, true);
    pm->DeactivateFromPool(static_cast<PoolObject*>(nullptr));
}

TEST_F(Pools, ActivationCyclesCreateNothing) {
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Puff", kPuff, 4);
    Start();
    // Requests without a parent leave copies under the root, so its child count would reveal an
    // extra one. The loop makes 200 activations with four copies.
    const int before = Root(0)->childCount();
    for (int round = 0; round < 50; ++round) {
        PoolObject* got[4];
        for (auto*& g : got) g = pm->ActivateFromPool(Type::Effect, "Effect_Puff", nullptr, {});
        for (auto* g : got) pm->DeactivateFromPool(g);
    }
    EXPECT_EQ(Root(0)->childCount(), before);
    EXPECT_EQ(Copies(0, 0).size(), 4u);
}

TEST_F(Pools, ResetParticleReturnsAStoppedEffect) {
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Spark", kSpark, 1);
    Start();
    GameObject* holder = GameObject::Create("Holder");
    PoolObject* fx = pm->ActivateFromPool(Type::Effect, "Effect_Spark", holder->transform(), {});
    ASSERT_NE(fx, nullptr);
    auto* ps = fx->objectParticleSystem.get();
    ASSERT_NE(ps, nullptr);
    // Activation alone has started the effect; the test never calls Play().
    EXPECT_TRUE(ps->isPlaying());
    // The burst comes in the first step and its particles age from the second: they die in
    // step 5 (0.625 s), and the sixth frame's update sends the copy home.
    int frames = 0;
    // The limit of 100 frames ends the loop if the copy never goes home.
    while (fx->gameObject()->activeSelf() && frames < 100) {
        // Objects update before particles, so the component sees the particle state of the
        // previous frame. That is why a burst that dies in step 5 sends its copy home in frame 6.
        engine::SceneRuntime::Update();
        engine::ParticleSystem::UpdateAll(0.125f, 0.125f);
        ++frames;
    }
    EXPECT_FALSE(fx->gameObject()->activeSelf());
    EXPECT_EQ(fx->transform()->parent(), Root(0));
    EXPECT_EQ(frames, 6);
}

TEST_F(Pools, PlayParticleIndexAddressesBothLists) {
    AddEntry(AddPool("Effects", Type::Effect), "Effect_Puff", kPuff, 1);
    Start();
    GameObject* owner = GameObject::Create("Hammer");
    auto* play = owner->AddComponent<PlayParticle>();
    auto* own = GameObject::Create("Dust")->AddComponent<engine::ParticleSystem>();
    // Without this the systems could start by themselves, and isPlaying() would no longer prove
    // that the call below started them.
    own->main.playOnAwake = false;
    auto* hidden = GameObject::Create("Hidden")->AddComponent<engine::ParticleSystem>();
    hidden->main.playOnAwake = false;
    hidden->gameObject()->SetActive(false);
    play->particles = {own, hidden};
    GameObject* anchor = GameObject::Create("Anchor");
    anchor->transform()->localScale = {3, 3, 3};
    // One index serves both lists without an offset. Index 2 lies past the two own systems and
    // selects pooledParticles[2], not the first pooled entry, so the two Unused rows merely fill
    // places 0 and 1.
    play->pooledParticles = {{"Unused", {}, {}}, {"Unused", {}, {}}, {"Effect_Puff", {0, 1, 2}, anchor->transform()},
                             {"Effect_Missing", {}, {}}};

    play->PlayParticleIndex(1); // inactive system: nothing
    EXPECT_FALSE(hidden->isPlaying());
    play->PlayParticleIndex(0);
    EXPECT_TRUE(own->isPlaying());

    play->PlayParticleIndex(2);
    PoolObject* copy = Copies(0, 0)[0].get();
    EXPECT_TRUE(copy->gameObject()->activeSelf());
    EXPECT_EQ(copy->transform()->parent(), anchor->transform());
    // The copy's own scale is set to one, replacing the template's 2. The anchor's scale of 3 does
    // not stretch the offset either: as a local position, (0, 1, 2) would read (0, 3, 6) in world
    // space.
    EXPECT_EQ(copy->transform()->localScale, Vector3::one());
    EXPECT_EQ(copy->transform()->position(), Vector3(0, 1, 2));

    errors.clear();
    // Index 4 is the first one past the pooled list. Indices outside the range are ignored without
    // a message, and no copy is added.
    for (int i : {4, 100, -1, -100}) play->PlayParticleIndex(i);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Copies(0, 0).size(), 1u);
    play->PlayParticleIndex(3); // a name the pools lack: logged, nothing returned
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(Pools, OverrideAlphaKeepsColourAndReachesNewParticles) {
    GameObject* go = GameObject::Create("Confetti");
    auto* ps = go->AddComponent<engine::ParticleSystem>();
    ps->main.startColor = engine::Color(0.2f, 0.4f, 0.6f, 1);
    ps->emission.rateOverTime = 8;
    ps->shape.enabled = false;
    auto* fade = go->AddComponent<OverrideParticleSystemAlpha>();
    fade->alpha = 0.25f;
    engine::SceneRuntime::Update(); // Start picks the system up
    // The second array holds what each input must become: 2.0 is limited to 1, the others pass
    // unchanged. The values also show that alpha is replaced and not multiplied, as 0.25 followed
    // by 0.5 gives 0.5 and not 0.125.
    const float alphas[] = {0.25f, 0.5f, 2.0f, 0.0f};
    const float drawn[] = {0.25f, 0.5f, 1.0f, 0.0f};
    for (int frame = 0; frame < 4; ++frame) {
        fade->alpha = alphas[frame];
        // Particles are emitted before LateUpdate() applies the alpha, so those born in this frame
        // are covered as well.
        engine::ParticleSystem::UpdateAll(0.25f, 0.25f);
        engine::SceneRuntime::LateUpdate();
        // Eight particles a second over a step of 0.25 s make two per frame, so the counts run 2,
        // 4, 6, 8. None may have died by then.
        ASSERT_EQ(ps->particleCount(), 2 * (frame + 1));
        for (const engine::Particle& p : ps->particles()) {
            EXPECT_FLOAT_EQ(p.startColor.a, drawn[frame]) << frame;
            EXPECT_FLOAT_EQ(p.startColor.g, 0.4f);
        }
    }
}

} // namespace
