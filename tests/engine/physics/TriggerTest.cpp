#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

std::vector<std::string> g_log;

// Writes "<own object> <enter|stay|exit> <other object>" for every trigger callback it gets.
class Recorder : public Component {
public:
    void OnTriggerEnter(Collider* o) override { Write("enter", o); }
    void OnTriggerStay(Collider* o) override { Write("stay", o); }
    void OnTriggerExit(Collider* o) override { Write("exit", o); }

private:
    void Write(const char* what, Collider* o) { g_log.push_back(gameObject()->name + " " + what + " " + o->gameObject()->name); }
};

class Triggers : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        Physics::ResetSettings();
        SceneManager::SetActiveScene(SceneManager::CreateScene("TriggerTest"));
        g_log.clear();

        player = GameObject::Create("Player");
        player->AddComponent<Rigidbody>()->isKinematic = true;
        body = player->AddComponent<CapsuleCollider>();
        body->radius = 0.3f;
        body->height = 1.8f;
        body->center = {0, 0.9f, 0};
        body->isTrigger = true;
        player->AddComponent<Recorder>();

        obstacle = GameObject::Create("Obstacle");
        obstacle->transform()->localPosition = {0, 0.5f, 5};
        box = obstacle->AddComponent<BoxCollider>();
        obstacle->AddComponent<Recorder>();
    }
    void TearDown() override { SceneRuntime::Reset(); }

    std::vector<std::string> Step() {
        g_log.clear();
        Physics::Simulate(0.02f);
        return g_log;
    }
    void MoveTo(float z) { player->transform()->localPosition = {0, 0, z}; }

    GameObject* player = nullptr;
    GameObject* obstacle = nullptr;
    CapsuleCollider* body = nullptr;
    BoxCollider* box = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(Triggers, EnterStayExitAcrossSteps) {
    EXPECT_EQ(Step(), Log{});
    MoveTo(4.4f); // capsule front at z 4.7 reaches into the box (front face 4.5)
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
    EXPECT_EQ(Step(), (Log{"Player stay Obstacle", "Obstacle stay Player"}));
    MoveTo(5.7f); // back of the capsule at 5.4, still inside
    EXPECT_EQ(Step(), (Log{"Player stay Obstacle", "Obstacle stay Player"}));
    MoveTo(5.81f); // back of the capsule at 5.51: clear of the box's back face
    EXPECT_EQ(Step(), (Log{"Player exit Obstacle", "Obstacle exit Player"}));
    EXPECT_EQ(Step(), Log{});
}

TEST_F(Triggers, TouchingFacesAreNoContact) {
    MoveTo(4.2f); // capsule front exactly on the face at 4.5
    EXPECT_EQ(Step(), Log{});
}

TEST_F(Triggers, DisablingAColliderExitsAtOnce) {
    MoveTo(5);
    Step();
    g_log.clear();
    box->SetEnabled(false);
    EXPECT_EQ(g_log, (Log{"Player exit Obstacle", "Obstacle exit Player"}));
    EXPECT_EQ(Step(), Log{});
    box->SetEnabled(true);
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
}

TEST_F(Triggers, DeactivatingAnObjectExitsOnTheOtherSide) {
    MoveTo(5);
    Step();
    g_log.clear();
    obstacle->SetActive(false);
    // The deactivated object's own components no longer receive callbacks.
    EXPECT_EQ(g_log, (Log{"Player exit Obstacle"}));
    EXPECT_EQ(Step(), Log{});
    obstacle->SetActive(true);
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
}

TEST_F(Triggers, DestroyingAnObjectExits) {
    MoveTo(5);
    Step();
    g_log.clear();
    Object::Destroy(obstacle);
    // Destruction waits for the frame end; the doomed object's components hear nothing more.
    EXPECT_EQ(Step(), (Log{"Player stay Obstacle"}));
    g_log.clear();
    SceneRuntime::EndOfFrame();
    EXPECT_EQ(g_log, (Log{"Player exit Obstacle"}));
    EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Physics::registeredColliderCount(), 1u);
}

TEST_F(Triggers, NeedsARigidbodyOnOneSide) {
    Object::DestroyImmediate(player->GetComponent<Rigidbody>());
    MoveTo(5);
    EXPECT_EQ(Step(), Log{});
    obstacle->AddComponent<Rigidbody>();
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
}

TEST_F(Triggers, TwoSolidCollidersSendNothing) {
    body->isTrigger = false;
    MoveTo(5);
    EXPECT_EQ(Step(), Log{});
    box->isTrigger = true;
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
}

TEST_F(Triggers, BothTriggersCount) {
    box->isTrigger = true;
    MoveTo(5);
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
}

TEST_F(Triggers, ChildColliderAlsoReportsToTheBodysObject) {
    GameObject* child = GameObject::Create("PlayerCollider");
    child->transform()->SetParent(player->transform(), false);
    auto* c = child->AddComponent<SphereCollider>();
    c->radius = 0.2f;
    c->center = {0, 3, 0}; // well above the box; only the child reaches a second box
    child->AddComponent<Recorder>();
    GameObject* high = GameObject::Create("High");
    high->transform()->localPosition = {0, 3, 5};
    high->AddComponent<BoxCollider>()->isTrigger = true;
    MoveTo(5);
    Log got = Step();
    // Pairs go in creation order of their colliders: body/box first, then child/high.
    EXPECT_EQ(got, (Log{"Player enter Obstacle", "Obstacle enter Player", "PlayerCollider enter High",
                        "Player enter High"}));
}

TEST_F(Triggers, ShapeChangeIsSeenWithoutMoving) {
    MoveTo(3.5f); // capsule front at 3.8: clear
    EXPECT_EQ(Step(), Log{});
    body->radius = 1.2f; // front now at 4.7
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
}

TEST_F(Triggers, RotatedBoxAgainstCapsule) {
    // A thin wall turned 90° about y spans x −2..2 at z 5 ± 0.1.
    box->size = {0.2f, 1, 4};
    obstacle->transform()->localRotation = Quaternion::Euler(0, 90, 0);
    player->transform()->localPosition = {1.5f, 0, 4.65f}; // capsule front at 4.95
    EXPECT_EQ(Step(), (Log{"Player enter Obstacle", "Obstacle enter Player"}));
    player->transform()->localPosition = {2.35f, 0, 5}; // capsule's near side at 2.05: beside the wall's end
    EXPECT_EQ(Step(), (Log{"Player exit Obstacle", "Obstacle exit Player"}));
}

TEST_F(Triggers, StaticCollidersAreNotReinserted) {
    for (int i = 0; i < 1000; ++i) {
        GameObject* go = GameObject::Create("Tile");
        go->transform()->localPosition = {static_cast<float>(i % 3) * 1.5f, -0.5f, static_cast<float>(i / 3) * 1.5f};
        go->AddComponent<BoxCollider>()->size = {1.5f, 1, 1.5f};
    }
    Step();
    Step();
    EXPECT_EQ(Physics::lastSyncReinsertCount(), 0u);
    MoveTo(100); // the player's collider changes cells
    Step();
    EXPECT_EQ(Physics::lastSyncReinsertCount(), 1u);
}

TEST_F(Triggers, HandlerDisablingTheOtherColliderGetsNoStaleCallbacks) {
    class Breaker : public Component {
    public:
        void OnTriggerEnter(Collider* o) override { o->SetEnabled(false); }
    };
    player->AddComponent<Breaker>();
    MoveTo(5);
    Log got = Step();
    // The player's Recorder runs before its Breaker; the exit follows at once, and the
    // obstacle, never told of the enter, is not told of an exit either.
    EXPECT_EQ(got, (Log{"Player enter Obstacle", "Player exit Obstacle"}));
    EXPECT_EQ(Step(), Log{});
}

} // namespace

namespace {

TEST_F(Triggers, NonKinematicBodiesMoveByVelocityAndGravity) {
    auto* rb = player->GetComponent<Rigidbody>();
    rb->isKinematic = false;
    rb->velocity = {1, 0, 0};
    Physics::Simulate(0.5f);
    EXPECT_FLOAT_EQ(player->transform()->position().x, 0.5f);
    rb->velocity = Vector3::zero();
    rb->useGravity = true;
    Physics::Simulate(0.1f); // velocity first, then position: v = -0.981, y = -0.0981
    EXPECT_NEAR(rb->velocity.y, -0.981f, 1e-5f);
    EXPECT_NEAR(player->transform()->position().y, -0.0981f, 1e-5f);
    rb->isKinematic = true;
    Physics::Simulate(0.1f);
    EXPECT_NEAR(player->transform()->position().y, -0.0981f, 1e-5f);
    EXPECT_EQ(body->attachedRigidbody(), rb);
}

} // namespace

namespace {

TEST_F(Triggers, QueriesInsideHandlersSeeWhatTheyMoved) {
    class Mover : public Component {
    public:
        bool seen = false;
        void OnTriggerEnter(Collider* o) override {
            o->transform()->localPosition = {0, 0.5f, 50};
            RaycastHit hit;
            seen = Physics::Raycast({0, 0.5f, 40}, {0, 0, 1}, hit, 20, Physics::AllLayers, QueryTriggerInteraction::Collide) &&
                   hit.collider == o;
        }
    };
    auto* mover = player->AddComponent<Mover>();
    MoveTo(5);
    Step();
    EXPECT_TRUE(mover->seen);
}

} // namespace
