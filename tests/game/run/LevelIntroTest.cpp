#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "RunRig.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/LevelObject.h"
#include "game/content/PoolManager.h"
#include "game/content/PoolObject.h"
#include "game/run/LevelIntro.h"

namespace {

// The intro scene beside the run rig: objects on tiles 3, 6 and 9, the middle one popping the
// shipped in-place effect. The test moves the camera rig as the intro's animation would.
class LevelIntroTest : public runrig::RunRigTest {
protected:
    PoolManager* pm = nullptr;
    LevelIntro* intro = nullptr;
    std::vector<LevelObject*> objects;

    void SetUp() override {
        RunRigTest::SetUp();
        auto* go = engine::GameObject::Create("PoolManager", startup);
        pm = go->AddComponent<PoolManager>();
        pm->pools.push_back({});
        pm->pools.back().poolName = "Effects";
        pm->pools.back().type = PoolManager::ItemType::Effect;
        PoolManager::pool::objects entry;
        entry.name = "Particle_InPlace";
        entry.prefab = engine::Resources::Load<engine::Prefab>("prefabs/Particle_InPlace");
        ASSERT_TRUE(entry.prefab);
        entry.preloadAmount = 2;
        pm->pools.back().prefabs.push_back(entry);
        pm->Initialize();
        pm->Startup();

        levelScene = engine::SceneManager::CreateScene("Level_Intro");
        intro = engine::GameObject::Create("Intro", levelScene)->AddComponent<LevelIntro>();
        level = intro;
        for (int tile : {3, 6, 9}) {
            auto* o = engine::GameObject::Create("Object", levelScene);
            o->transform()->localPosition = {0, 0, tile * 1.5f};
            auto* lo = o->AddComponent<LevelObject>();
            lo->objectTransform = o->transform();
            lo->playParticleWhenInPlace = tile == 6;
            intro->levelObjects.push_back(lo);
            objects.push_back(lo);
        }
        Load();
    }
    void TearDown() override {
        PoolManager::Instance = nullptr;
        RunRigTest::TearDown();
    }
    int ActiveEffects() const {
        int n = 0;
        for (const auto& c : pm->pools[0].prefabs[0].inPool)
            if (c && c->gameObject()->activeSelf()) ++n;
        return n;
    }
    void CameraAt(float tile) { player->cameraNode->SetPosition({0, 2.2f, tile * 1.5f}); }
};

TEST_F(LevelIntroTest, ObjectsLandAroundTheAnimatedCameraWithOneEffectEach) {
    EXPECT_EQ(lm->GetLoadedLevel(), intro);
    for (auto* o : objects) EXPECT_FALSE(o->gameObject()->activeSelf());
    CameraAt(-20);
    Frames(2);
    EXPECT_EQ(intro->player.get(), player->cameraNode.get());
    // In the waiting state the run's own tween does not move, the intro's does.
    EXPECT_EQ(gp->GetGameplayState(), GameplayState::waiting);
    Frames(30);
    for (auto* o : objects) EXPECT_FALSE(o->gameObject()->activeSelf());
    // With the full look-ahead of 8 an object on tile T lands while the camera passes from
    // T - 6.5 to T - 5.5 tiles.
    CameraAt(6 - 6.5f + 0.25f);
    Frames(1);
    EXPECT_TRUE(objects[0]->inPlace);
    EXPECT_TRUE(objects[1]->gameObject()->activeSelf());
    EXPECT_FALSE(objects[1]->inPlace);
    EXPECT_EQ(ActiveEffects(), 0);
    CameraAt(6 - 5.5f);
    Frames(1);
    EXPECT_TRUE(objects[1]->inPlace);
    EXPECT_FALSE(objects[2]->gameObject()->activeSelf());
    ASSERT_EQ(ActiveEffects(), 1);
    PoolObject* fx = nullptr;
    for (const auto& c : pm->pools[0].prefabs[0].inPool)
        if (c && c->gameObject()->activeSelf()) fx = c.get();
    EXPECT_EQ(fx->transform()->parent(), objects[1]->objectTransform.get());
    EXPECT_EQ(fx->transform()->localPosition, engine::Vector3::zero());
    EXPECT_EQ(fx->objectParticleSystem->particleCount(), 1);
    CameraAt(5);
    Frames(3);
    EXPECT_TRUE(objects[2]->inPlace);
    EXPECT_EQ(ActiveEffects(), 1);
    // Landed objects stay; nothing lands twice.
    Frames(10);
    EXPECT_EQ(ActiveEffects(), 1);
}

TEST_F(LevelIntroTest, TheLookAheadRampsInOnFrameTime) {
    CameraAt(0);
    Frames(1);
    EXPECT_NEAR(intro->startTween, 1.0f / 60, 1e-5f);
    // At about half a tile of look-ahead the window of tile 3 (opening at 4.25 tiles of reach) is shut.
    EXPECT_FALSE(objects[0]->gameObject()->activeSelf());
    Frames(20);
    EXPECT_FLOAT_EQ(intro->startTween, 0.25f);
    EXPECT_TRUE(objects[0]->inPlace);
}

} // namespace
