/*
 * Checks how a checkpoint works out its percentage and who can trigger it, using real physics
 * steps. The fixture makes a fresh world holding a GameplayManager and a LevelManager. MakeLevel
 * then builds a level with one trigger, and Step runs a frame so that the components and the
 * physics can act on it. Results are read from the checkpoint itself, from its animator flag and
 * from the GameplayManager, which records the pass and sends ReachedCheckpoint.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../frame/ManagerSlots.h"

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/run/Checkpoint.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"

using engine::GameObject;

namespace {

class CheckpointTest : public ::testing::Test {
protected:
    GameplayManager* gp = nullptr;
    LevelManager* lm = nullptr;

    // Also called in the middle of a test to start over, so it first clears what an earlier case
    // left. Pointers taken before such a call must not be used after it.
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        ClearManagerSlots();
        engine::Scene startup = engine::SceneManager::CreateScene("Startup");
        engine::SceneManager::SetActiveScene(startup);
        GameObject* managers = GameObject::Create("Managers", startup);
        gp = managers->AddComponent<GameplayManager>();
        lm = managers->AddComponent<LevelManager>();
        gp->Initialize();
        lm->Initialize();
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        ClearManagerSlots();
        engine::Time::Reset();
    }

    // A level scene of `length` tiles with one checkpoint trigger at world z.
    Checkpoint* MakeLevel(const char* sceneName, int length, float z, bool loadIntoRuntime) {
        engine::Scene s = engine::SceneManager::CreateScene(sceneName);
        GameObject* root = GameObject::Create("Level", s);
        root->AddComponent<Level>()->length = length;
        GameObject* cp = GameObject::Create("Checkpoint", s);
        cp->transform()->SetParent(root->transform());
        cp->transform()->SetPosition({0, 0, z});
        auto* box = cp->AddComponent<engine::BoxCollider>();
        box->isTrigger = true;
        // With z at 30 the box covers 29.75 to 30.25; a body 0.5 deep therefore overlaps it when
        // the centres are less than 0.5 apart.
        box->size = {6, 4, 0.5f};
        auto* anim = cp->AddComponent<engine::Animator>();
        anim->runtimeAnimatorController = engine::AnimatorController::FromJsonText(
            R"({"parameters": [{"name": "Active", "type": "bool"}],
                "layers": [{"name": "Base", "states": [{"name": "Idle"}]}]})",
            "checkpoint test");
        auto* c = cp->AddComponent<Checkpoint>();
        c->animator = anim;
        c->percentage = 0.99f;
        // Without this call the LevelManager is not told of the level, so the percentage has to be
        // found without its help.
        if (loadIntoRuntime) lm->LevelLoaded(s, engine::LoadSceneMode::Additive);
        return c;
    }

    GameObject* MakeBody(const char* tag, float z) {
        GameObject* body = GameObject::Create(tag);
        body->tag = tag;
        body->transform()->SetPosition({0, 0.5f, z});
        body->AddComponent<engine::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        // Kinematic, so gravity does not move the body and it stays where the test puts it.
        body->AddComponent<engine::Rigidbody>()->isKinematic = true;
        return body;
    }

    static void Step() {
        engine::SceneRuntime::FixedUpdate();
        engine::Physics::Simulate(engine::Time::fixedDeltaTime);
        engine::SceneRuntime::Update();
        engine::SceneRuntime::LateUpdate();
        engine::SceneRuntime::EndOfFrame();
    }
};

struct PercentCase {
    const char* name; // scene name
    int length;
    float z;
    bool loadIntoRuntime;
    float expected;
};

TEST_F(CheckpointTest, PercentageComesFromTheLevelLength) {
    const PercentCase cases[] = {
        {"Level_01", 40, 30.0f, true, 0.5f}, // 30 / 1.5 = tile 20 of 40
        {"Level_Solo", 80, 15.0f, false, 0.125f},
        {"Level_02", 0, 15.0f, true, 0.99f}, // no length: keeps its authored value
    };
    for (const auto& c : cases) {
        Checkpoint* cp = MakeLevel(c.name, c.length, c.z, c.loadIntoRuntime);
        // The percentage is read after a frame, not straight after building. Level_Solo gives 15 /
        // 1.5 = tile 10 of 80, so 0.125.
        Step();
        EXPECT_FLOAT_EQ(cp->percentage, c.expected) << c.name;
        engine::SceneRuntime::Reset();
        SetUp();
    }
}

TEST_F(CheckpointTest, OnlyThePlayerTriggersIt) {
    Checkpoint* cp = MakeLevel("Level_01", 40, 30.0f, true);
    cp->checkpointIndex = 2;
    Step();
    std::vector<float> reached;
    gp->ReachedCheckpoint.Subscribe([&](float p) { reached.push_back(p); });

    // It stands right in the trigger, so its tag is what keeps it from counting.
    GameObject* obstacle = MakeBody("Obstacle", 30.0f);
    Step();
    EXPECT_EQ(gp->checkpointReached, 0);
    EXPECT_TRUE(reached.empty());
    EXPECT_FALSE(cp->animator->GetBool("Active"));
    engine::Object::DestroyImmediate(obstacle);

    GameObject* player = MakeBody("Player", 20.0f);
    Step();
    EXPECT_EQ(gp->checkpointReached, 0);
    // Moved from 10 units in front of the trigger to its centre, so the next step sees a new
    // overlap.
    player->transform()->SetPosition({0, 0.5f, 30.0f});
    Step();
    EXPECT_EQ(gp->checkpointReached, 2);
    EXPECT_FLOAT_EQ(gp->GetCheckpointPercentage(), 0.5f);
    EXPECT_EQ(reached, std::vector<float>{0.5f});
    Step();
    EXPECT_EQ(reached.size(), 1u) << "staying inside is not a new pass";
    EXPECT_TRUE(cp->animator->GetBool("Active"));
    cp->Restart();
    EXPECT_FALSE(cp->animator->GetBool("Active"));
}

} // namespace
