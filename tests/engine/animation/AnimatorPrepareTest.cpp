// Counts every operator new of test_engine_animation; no other file of it includes this.
#include "CountingNew.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"

using namespace engine;

namespace {

class PrepareProbe : public Behaviour {
public:
    float glow = 0;
    int hits = 0;
    void Hit(int n) { hits += n; }
};

ENGINE_COMPONENT(PrepareProbe) {
    type.Base<Behaviour>().Field("glow", &PrepareProbe::glow).Method("Hit", &PrepareProbe::Hit);
}

// Transform, active and field channels on a small hierarchy, two clips sharing a target, an
// event and a fade. (Material channels are left out: a renderer's property block takes a node
// the first time a property is written to it.)
const char* kTile = R"({
  "parameters": [{"name": "Down", "type": "bool"}],
  "clips": [
    {"name": "Up", "length": 1, "loop": true, "events": [{"time": 0.5, "function": "Hit", "int": 1}], "curves": [
      {"path": "Body", "property": "localPosition.y", "keys": [[0, 10], [1, 10]]},
      {"path": "Body", "property": "localEulerAngles.z", "keys": [[0, 0], [1, 90]]},
      {"path": "Body/Lamp", "property": "localScale.x", "keys": [[0, 1], [1, 2]]},
      {"property": "PrepareProbe.glow", "keys": [[0, 0], [1, 1]]}]},
    {"name": "Rest", "length": 1, "loop": true, "curves": [
      {"path": "Body", "property": "localEulerAngles.z", "keys": [[0, 0], [1, 0]]},
      {"path": "Body/Lamp", "property": "active", "interpolation": "constant", "keys": [[0, 1]]}]}],
  "layers": [{"defaultState": "Up", "states": [{"name": "Up", "clip": "Up"}, {"name": "Rest", "clip": "Rest"}],
    "transitions": [
      {"from": "Up", "to": "Rest", "conditions": [{"parameter": "Down", "mode": "If"}], "duration": 1},
      {"from": "Rest", "to": "Up", "conditions": [{"parameter": "Down", "mode": "IfNot"}]}]}]})";

class AnimatorPrepareTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        Time::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("AnimatorPrepareTest"));
        std::string error;
        controller = AnimatorController::FromJsonText(kTile, "tile.json", &error);
        ASSERT_TRUE(controller) << error;
    }
    void TearDown() override { SceneRuntime::Reset(); }

    struct Tile {
        GameObject* root = nullptr;
        Transform* body = nullptr;
        Animator* animator = nullptr;
        PrepareProbe* probe = nullptr;
    };
    // A tile as a level holds it before it flies in: inactive, its animator under a child.
    // `shown` tiles were active once (as a loaded level is before it hides its objects).
    Tile MakeTile(const std::string& name, bool shown = false) {
        Tile t;
        t.root = GameObject::Create(name);
        if (!shown) t.root->SetActive(false);
        GameObject* animated = GameObject::Create("Animated");
        animated->transform()->SetParent(t.root->transform(), false);
        GameObject* body = GameObject::Create("Body");
        body->transform()->SetParent(animated->transform(), false);
        GameObject* lamp = GameObject::Create("Lamp");
        lamp->transform()->SetParent(body->transform(), false);
        t.probe = animated->AddComponent<PrepareProbe>();
        t.animator = animated->AddComponent<Animator>();
        t.animator->runtimeAnimatorController = controller;
        t.body = body->transform();
        t.root->SetActive(false);
        return t;
    }
    // What a run does to a tile: it comes alive, animates, fades, goes away and comes back.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            SceneRuntime::Update();
            Animator::UpdateAll(0.05f, 0.05f);
        }
    }
    static void Play(Tile& t) {
        t.root->SetActive(true);
        Frames(40);
        t.animator->SetBool("Down", true);
        Frames(30);
        t.root->SetActive(false);
        t.root->SetActive(true);
        Frames(30);
        t.root->SetActive(false);
    }
    static long AllocationsOf(Tile& t) {
        const long before = testalloc::allocations.load();
        Play(t);
        return testalloc::allocations.load() - before;
    }

    std::shared_ptr<AnimatorController> controller;
};

TEST_F(AnimatorPrepareTest, APreparedAnimatorComesAliveWithoutAllocating) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "active once before" : "never active before");
        Tile unprepared = MakeTile("Unprepared", shown);
        Tile prepared = MakeTile("Prepared", shown);
        // Warms what every activation shares: the scene's and the animator list's storage.
        Tile warm = MakeTile("Warm", shown);
        Play(warm);

        Animator::PrepareAll(prepared.root);
        EXPECT_GT(AllocationsOf(unprepared), 0) << "binding on first play takes storage";
        EXPECT_EQ(AllocationsOf(prepared), 0);
        // Both played the same: the event fired and the clip moved the probe.
        EXPECT_EQ(prepared.probe->hits, unprepared.probe->hits);
        EXPECT_GT(prepared.probe->hits, 0);
        EXPECT_FLOAT_EQ(prepared.probe->glow, unprepared.probe->glow);
        // A second round, binding again after the re-activation, takes nothing either.
        EXPECT_EQ(AllocationsOf(unprepared), 0);
    }
}

TEST_F(AnimatorPrepareTest, PrepareLeavesTheAnimatorAsItWas) {
    Tile t = MakeTile("Tile");
    Animator::PrepareAll(t.root);
    EXPECT_FALSE(t.animator->isInitialized());
    EXPECT_EQ(t.animator->GetCurrentAnimatorStateInfo(0).name, "Up");
    EXPECT_FALSE(t.animator->GetBool("Down"));
    EXPECT_FALSE(t.animator->IsInTransition(0));

    // The pose the fade returns to is the one the object has when it first plays, not the one
    // it had when the level was loaded.
    t.body->localPosition.y = 4;
    t.root->SetActive(true);
    t.animator->Update(0);
    EXPECT_FLOAT_EQ(t.body->localPosition.y, 10);
    t.animator->SetBool("Down", true);
    t.animator->Update(0); // the fade to Rest, which has no curve for y, starts
    ASSERT_TRUE(t.animator->IsInTransition(0));
    t.animator->Update(0.5f);
    EXPECT_FLOAT_EQ(t.body->localPosition.y, 7); // halfway from 10 to 4
}

TEST_F(AnimatorPrepareTest, PrepareAllReachesEveryAnimatorBelowTheRoot) {
    Tile parts[4] = {MakeTile("A"), MakeTile("B"), MakeTile("C"), MakeTile("D")};
    Tile &a = parts[0], &b = parts[1], &c = parts[2], &d = parts[3];
    b.root->transform()->SetParent(a.root->transform(), false);
    d.root->transform()->SetParent(c.root->transform(), false);
    b.root->SetActive(true); // shown with its parent
    d.root->SetActive(true);
    Play(a); // warms the shared storage; b played along
    ASSERT_GT(b.probe->hits, 0);
    Animator::PrepareAll(c.root);
    EXPECT_EQ(AllocationsOf(c), 0);
    EXPECT_GT(d.probe->hits, 0);
}

TEST_F(AnimatorPrepareTest, PrepareWithoutControllerOrRootDoesNothing) {
    GameObject* go = GameObject::Create("Bare");
    auto* a = go->AddComponent<Animator>();
    a->Prepare();
    Animator::PrepareAll(nullptr);
    EXPECT_FALSE(a->isInitialized() && a->layerCount() > 0);
    a->Update(0.1f);
    EXPECT_EQ(a->layerCount(), 0);
}

} // namespace
