#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bench/CountingAllocator.h"
#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"

namespace {

class Mover : public engine::Behaviour {
public:
    void Update() override { transform()->localPosition.z -= 4.0f * engine::Time::deltaTime; }
};

// Switches a window of its tiles on and off each frame, as a level streams its rows past the
// runner: tiles ahead come on, tiles behind go off, and the window wraps round.
class Streamer : public engine::Behaviour {
public:
    std::vector<engine::GameObject*> tiles;
    int window = 8;
    int first = 0;
    void Update() override {
        const int n = static_cast<int>(tiles.size());
        tiles[static_cast<std::size_t>(first % n)]->SetActive(false);
        tiles[static_cast<std::size_t>((first + window) % n)]->SetActive(true);
        ++first;
    }
};

class AllocationTest : public testing::Test {
protected:
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
    }
    void TearDown() override {
        engine::Application::Shutdown();
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
    }
};

// Objects with colliders, children and behaviours switched on and off every frame cost no heap
// once each has been on once: the activation walk and the collider proxies reuse their storage.
TEST_F(AllocationTest, SwitchingObjectsOnAndOffAllocatesNothingAfterTheFirstRound) {
    if (!counting::kActive) GTEST_SKIP() << "the sanitizer owns the allocator";
    engine::Scene scene = engine::SceneManager::CreateScene("Tiles");
    engine::GameObject* root = engine::GameObject::Create("level", scene);
    auto* streamer = root->AddComponent<Streamer>();
    constexpr int kTiles = 40;
    for (int i = 0; i < kTiles; ++i) {
        engine::GameObject* tile = engine::GameObject::Create("tile", scene);
        tile->transform()->SetParent(root->transform());
        tile->transform()->localPosition = engine::Vector3(0, 0, 2.0f * static_cast<float>(i));
        tile->AddComponent<engine::BoxCollider>();
        tile->AddComponent<Mover>();
        engine::GameObject* post = engine::GameObject::Create("post", scene);
        post->transform()->SetParent(tile->transform());
        post->AddComponent<engine::SphereCollider>()->isTrigger = true;
        tile->SetActive(i < streamer->window);
        streamer->tiles.push_back(tile);
    }
    // Two rounds of the window: every tile has woken, started and had its proxy once.
    for (int i = 0; i < 2 * kTiles + 2; ++i) engine::Application::RunFrame();

    constexpr int kFrames = 3 * kTiles;
    std::vector<std::uint64_t> perFrame(kFrames); // sized before counting
    for (int i = 0; i < kFrames; ++i) {
        const counting::Snapshot before = counting::Snapshot::Now();
        engine::Application::RunFrame();
        perFrame[static_cast<std::size_t>(i)] = (counting::Snapshot::Now() - before).allocations;
    }
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(perFrame[static_cast<std::size_t>(i)], 0u) << "frame " << i;
    EXPECT_EQ(streamer->first, 2 * kTiles + 2 + kFrames); // the streaming really ran
}

} // namespace
