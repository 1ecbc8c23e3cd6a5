#pragma once
// A run rig built in code: the run's managers under a dispatcher, the player rig laid out as in
// the start-up scene, and helpers for ground, obstacles and touches. Frames go through the real
// app loop on the headless backend with physics and animators hooked in.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "engine/app/Application.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/content/LevelObject.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameManager.h"
#include "game/frame/LogicSystem.h"
#include "game/run/BeatManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"
#include "game/run/PlayerCollider.h"
#include "game/run/Swipes.h"
#include "platform/Platform.h"
#include "platform/fake/FakeAudioPlayer.h"

namespace runrig {

// Layer numbers are bit positions: a mask is 1 << layer, so 8 gives 256 and 9 gives 512.
constexpr int kGroundLayer = 8;
constexpr int kObstacleLayer = 9;
// Used both as the backend's frame time and as the physics step; the two must stay equal for one
// step per frame.
constexpr float kFrame = 1.0f / 60.0f;
// One tile along the track and one lane across it, in world units.
constexpr float kTile = 1.5f;

// Resets the process-wide engine state a run touches.
inline void ResetWorld() {
    // The app is shut down before the state under it is reset. The Instance pointers are static
    // and outlive the scenes, so without the lines below a later test would see the managers of
    // the one before.
    engine::Application::Shutdown();
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    engine::Input::Reset();
    engine::Screen::ResetToDefault();
    // A fixed seed gives each test the same random sequence.
    engine::Random::InitState(0);
    GameplayManager::Instance = nullptr;
    LevelManager::Instance = nullptr;
    BeatManager::Instance = nullptr;
    DebugManager::Instance = nullptr;
    GameManager::Instance = nullptr;
}

inline void StartLoop() {
    // The hooks go in after Initialize. Physics runs in the fixed step, animators after the
    // updates; they get both scaled and real frame time, so an animator on unscaled time still
    // moves while the time scale is 0.
    engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>(kFrame));
    engine::Application::AddFixedStepHook([](float step) { engine::Physics::Simulate(step); });
    engine::Application::AddPostUpdateHook(
        [] { engine::Animator::UpdateAll(engine::Time::deltaTime, engine::Time::unscaledDeltaTime); });
    // One physics step per frame keeps contact frames easy to reason about.
    engine::Time::fixedDeltaTime = kFrame;
}

class RunRigTest : public ::testing::Test {
protected:
    FakeAudioPlayer audio;
    engine::Scene startup;
    // These raw pointers belong to the scenes' objects and are good only until ResetWorld in
    // TearDown.
    GameplayManager* gp = nullptr;
    LevelManager* lm = nullptr;
    BeatManager* bm = nullptr;
    Player* player = nullptr;
    Swipes* swipes = nullptr;
    engine::Camera* camera = nullptr;
    engine::Camera* backgroundCamera = nullptr;
    engine::Transform* gameplay = nullptr;
    engine::CapsuleCollider* body = nullptr;
    Level* level = nullptr;
    engine::Scene levelScene;
    std::vector<std::string> states;
    std::vector<nlohmann::json> traced;  // every trace event, states included

    void SetUp() override {
        ResetWorld();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        // The listener captures the fixture, so TearDown has to take it out before the members it
        // writes to are gone. State events land in both lists.
        engine::Trace::SetListener([this](const nlohmann::json& j) {
            if (j["event"] == "state") states.push_back(j["name"]);
            traced.push_back(j);
        });
        Platform::audio = &audio;
        StartLoop();
        startup = engine::SceneManager::CreateScene("Startup");
        engine::SceneManager::SetActiveScene(startup);
        BuildRig();
    }

    void TearDown() override {
        // Runs while the fake audio player and the listener are still installed, so whatever
        // shutdown plays or traces still reaches live objects.
        ResetWorld();
        Platform::audio = nullptr;
        engine::Trace::SetListener(nullptr);
        engine::Log::SetSink(nullptr);
    }

    static engine::GameObject* Child(engine::GameObject* parent, const char* name, engine::Vector3 pos = {}) {
        engine::GameObject* go = engine::GameObject::Create(name, parent->scene());
        // The parent is set first, then the local position, so pos is relative to the parent
        // whatever SetParent did to the transform.
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->localPosition = pos;
        return go;
    }

    void BuildRig() {
        using engine::GameObject;
        GameObject* managers = GameObject::Create("Managers", startup);
        gp = managers->AddComponent<GameplayManager>();
        lm = managers->AddComponent<LevelManager>();
        bm = managers->AddComponent<BeatManager>();

        GameObject* root = GameObject::Create("Gameplay", startup);
        gameplay = root->transform();
        // The offsets cancel: PlayerRoot is at height 2 and FollowRoot at -2 below it, so the
        // follow root, player and collider sit at height 0 under Gameplay.
        GameObject* playerRoot = Child(root, "PlayerRoot", {0, 2, 0});
        GameObject* follow = Child(playerRoot, "FollowRoot", {0, -2, 0});
        GameObject* node = Child(follow, "Player");
        GameObject* camOffset = Child(node, "CameraOffset", {0, 2.2f, -3});
        GameObject* cam = Child(camOffset, "GameCamera");
        camera = cam->AddComponent<engine::Camera>();
        backgroundCamera = Child(camOffset, "BackgroundCamera")->AddComponent<engine::Camera>();
        GameObject* rayPoint = Child(follow, "RayPoint", {0, 2.5f, -3});
        GameObject* colliderObject = Child(follow, "PlayerCollider");
        colliderObject->tag = "Player";
        body = colliderObject->AddComponent<engine::CapsuleCollider>();
        body->isTrigger = true;
        body->radius = 0.3f;
        body->height = 1.8f;
        // Half of the height 1.8, so the capsule reaches from the feet at 0 up to 1.8.
        body->center = {0, 0.9f, 0};
        // Trigger and kinematic together: touches are reported, but the simulation doesn't push
        // the body.
        colliderObject->AddComponent<engine::Rigidbody>()->isKinematic = true;

        swipes = playerRoot->AddComponent<Swipes>();
        player = playerRoot->AddComponent<Player>();
        player->swipes = swipes;
        player->followRoot = follow->transform();
        player->playerNode = node->transform();
        player->cameraNode = camOffset->transform();
        player->playerCollider = body;
        player->rayPoint = rayPoint->transform();
        // The mask holds the ground layer, so it matches what Floor builds and not what Obstacle
        // builds.
        player->obstacleMask = 1 << kGroundLayer;
        // A straight curve makes a lane change easy to predict: half the time gives half the way.
        player->switchLaneCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
        colliderObject->AddComponent<PlayerCollider>()->player = player;

        lm->player = player;
        lm->rotateRoots = {gameplay};
        lm->playerCamera = camera;
        lm->backgroundCamera = backgroundCamera;
        lm->levelObjectsLayerMask = 1 << kObstacleLayer;

        GameObject* dispatcher = GameObject::Create("LogicSystem", startup);
        // The object stays inactive until managerOrder is filled, so the dispatcher finds the
        // complete list when it is activated.
        dispatcher->SetActive(false);
        auto* ls = dispatcher->AddComponent<LogicSystem>();
        ls->managerOrder = {gp, lm, bm};
        dispatcher->SetActive(true);
    }

    // An empty level scene with its root Level; objects are added before Load.
    Level* NewLevel(const std::string& name = "Level_T", int length = 40, float bpm = 160) {
        // Replaces levelScene and level, so the builders below work on the newest level only.
        levelScene = engine::SceneManager::CreateScene(name);
        level = engine::GameObject::Create("Level", levelScene)->AddComponent<Level>();
        level->length = length;
        level->levelBPM = bpm;
        return level;
    }
    // Calls the load handler directly, so the level needs no scene file.
    void Load() { lm->LevelLoaded(levelScene, engine::LoadSceneMode::Additive); }

    // A static floor from tile `from` up to (not including) tile `to`, all three lanes.
    engine::BoxCollider* Floor(int from, int to) {
        engine::GameObject* go = engine::GameObject::Create("Floor", levelScene);
        go->layer = kGroundLayer;
        // Floor(0, 10) runs from z 0 to 15: centre 7.5, length 15. The box is 0.5 thick with its
        // centre at -0.25, which puts the surface at height 0.
        const float z0 = static_cast<float>(from) * 1.5f, z1 = static_cast<float>(to) * 1.5f;
        go->transform()->localPosition = {0, -0.25f, (z0 + z1) * 0.5f};
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->size = {4.5f, 0.5f, z1 - z0};
        return box;
    }

    // A standing deadly box in a lane, its centre at world z.
    engine::BoxCollider* Obstacle(int lane, float z, engine::Vector3 size = {1.2f, 1.2f, 0.6f}, float y = 0.6f) {
        engine::GameObject* go = engine::GameObject::Create("Obstacle", levelScene);
        go->tag = "Obstacle";
        go->layer = kObstacleLayer;
        // Lane 0 is the middle and -1 and 1 are the sides, at x -1.5 and 1.5. The default y is
        // half the default height, so the box stands on the floor; another height needs another y.
        go->transform()->localPosition = {static_cast<float>(lane) * 1.5f, y, z};
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->size = size;
        return box;
    }

    engine::BoxCollider* TriggerAt(const char* tag, float z) {
        engine::GameObject* go = engine::GameObject::Create(tag, levelScene);
        go->tag = tag;
        // A thin gate across the three lanes, from the floor to height 3. The tag also serves as
        // the object's name.
        go->transform()->localPosition = {0, 1.5f, z};
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->isTrigger = true;
        box->size = {4.5f, 3, 0.2f};
        return box;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }
    // Runs frames until the predicate holds (at most `limit` frames); returns the frames run.
    template <typename F> int FramesUntil(F done, int limit = 2000) {
        // The predicate is tested before each frame, so 0 means it held already. A return equal to
        // limit may mean either a timeout or success on the last frame, so check the condition
        // again.
        int n = 0;
        while (!done() && n < limit) {
            engine::Application::RunFrame();
            ++n;
        }
        return n;
    }

    void Play() {
        gp->PlaySelectedLevel();
    }

    // A finger swipe of 200 pixels that the next frame reports (down now, moved in the next).
    void Swipe(float dx, float dy, int finger = 0) {
        const engine::Vector2 start{500, 900};
        // The length comes from dx and dy. Only the frame with the touch down runs here; the move
        // and the release stay queued, so the caller has to run another frame before checking the
        // effect.
        engine::Input::PushTouch(engine::InputEventType::TouchDown, finger, start);
        engine::Application::RunFrame();
        engine::Input::PushTouch(engine::InputEventType::TouchMove, finger, start + engine::Vector2{dx, dy});
        engine::Input::PushTouch(engine::InputEventType::TouchUp, finger, start + engine::Vector2{dx, dy});
    }

    // World position along the track, while NodeLocal below is relative to the follow root.
    float FollowZ() const { return player->followRoot->position().z; }
    engine::Vector3 NodeLocal() const { return player->playerNode->localPosition; }
};

} // namespace runrig
