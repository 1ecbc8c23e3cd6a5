/*
 * Checks that materials, objects and the background follow the quality setting, both when it is
 * loaded at start and when it changes later. Build stores a setting, brings up the managers and
 * creates one material record and one object for each required level; ExpectState then compares
 * all of them with the outcome for a given setting. The managers must be initialized before the
 * components start, since the components take the current setting from there.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/Background.h"
#include "game/presentation/Glare.h"
#include "game/presentation/GraphicsQualityMaterial.h"
#include "game/presentation/GraphicsQualityObject.h"

namespace {

using Q = GameManager::QualitySetting;

// Materials needing high, medium and low, objects needing each, and a background with one
// world material that has a cheap variant and one that has none.
class GraphicsQualityTest : public PersistenceFixture, public ::testing::WithParamInterface<Q> {
protected:
    GameManager* gm = nullptr;
    std::shared_ptr<engine::Material> mats[3];
    std::shared_ptr<engine::Material> world = std::make_shared<engine::Material>("Vorlen/WorldShader");
    std::shared_ptr<engine::Material> plain = std::make_shared<engine::Material>("Vorlen/Standard");
    GraphicsQualityMaterial* gqm = nullptr;
    GraphicsQualityObject* objects[3] = {};
    engine::GameObject* shown[3] = {};
    Glare* effects[3] = {};
    Background* bg = nullptr;

    void SetUp() override {
        PersistenceFixture::SetUp();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
    }
    // The static pointers are cleared and the scene's objects destroyed first, while the
    // persistence fixture under them is still up.
    void TearDown() override {
        GameManager::Instance = nullptr;
        CloudManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        PersistenceFixture::TearDown();
    }

    void Build(Q stored) {
        // The stored values have to be in place before the managers are initialized, as that is
        // when they are loaded.
        prefs.values[PlayerStats::qualitySettingKey] = static_cast<int>(stored);
        prefs.values[PlayerStats::sessionsKey] = 3; // not the first session, which starts at high
        engine::GameObject::Create("CloudManager")->AddComponent<CloudManager>()->Initialize();
        auto* go = engine::GameObject::Create("GameManager");
        go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        gm->Initialize();

        gqm = engine::GameObject::Create("Tiles")->AddComponent<GraphicsQualityMaterial>();
        for (int r = 0; r < 3; ++r) {
            mats[r] = std::make_shared<engine::Material>("Vorlen/Standard");
            GraphicsQualityMaterial::MaterialLod lod;
            // The index doubles as the required level: 0 is high, 1 medium and 2 low.
            lod.qualitySettingRequired = static_cast<Q>(r);
            lod.material = mats[r];
            lod.highShader = "Vorlen/WorldShader";
            lod.lowShader = "Vorlen/WorldShader_Cheap";
            lod.highTexture = "textures/tile_hd";
            lod.lowTexture = r == 2 ? "" : "textures/tile_sd";
            // The names are given without the leading underscore; the texture arrives under
            // "_MainTex" or "_DetailTex", as ExpectState reads it.
            lod.highTextureNameId = "MainTex";
            lod.lowTextureNameId = "DetailTex";
            gqm->lods.push_back(lod);
        }
        gqm->lods.push_back({}); // no material: reported and skipped

        for (int r = 0; r < 3; ++r) {
            auto* holder = engine::GameObject::Create("Quality" + std::to_string(r));
            objects[r] = holder->AddComponent<GraphicsQualityObject>();
            objects[r]->qualitySettingRequired = static_cast<Q>(r);
            shown[r] = engine::GameObject::Create("Shown" + std::to_string(r));
            effects[r] = engine::GameObject::Create("Effect" + std::to_string(r))->AddComponent<Glare>();
            objects[r]->graphicsGameObject = shown[r];
            objects[r]->graphicsObject = effects[r];
        }
        bg = engine::GameObject::Create("Background")->AddComponent<Background>();
        bg->lodMaterials = {{"Vorlen/WorldShader", "Vorlen/WorldShader_Cheap", world},
                            {"Vorlen/Standard", "", plain}};
        // Starting comes last, when every field is filled in, because the first application of the
        // setting happens here.
        gqm->Start();
        for (auto* o : objects) o->Start();
        bg->Start();
    }

    void ExpectState(Q q) {
        const int qi = static_cast<int>(q);
        for (int r = 0; r < 3; ++r) {
            // A lower number is a better quality, so a record gets its high version when its
            // requirement is no better than the setting. At medium (1), record 0 falls back while
            // 1 and 2 stay high; at low (2) only record 2 does.
            const bool high = r >= qi;
            EXPECT_EQ(mats[r]->shader(), high ? "Vorlen/WorldShader" : "Vorlen/WorldShader_Cheap") << "record " << r;
            if (high) {
                EXPECT_EQ(mats[r]->GetTexture("_MainTex"), "textures/tile_hd") << "record " << r;
            } else if (r != 2) {
                EXPECT_EQ(mats[r]->GetTexture("_DetailTex"), "textures/tile_sd") << "record " << r;
            }
            EXPECT_EQ(shown[r]->activeSelf(), high) << "object " << r;
            EXPECT_EQ(effects[r]->enabled(), high) << "object " << r;
        }
        // The background's world material turns cheap only at low, not at medium. The plain one
        // names no cheap shader and keeps its own at every setting.
        EXPECT_EQ(world->shader(), q == Q::low ? "Vorlen/WorldShader_Cheap" : "Vorlen/WorldShader");
        EXPECT_EQ(plain->shader(), "Vorlen/Standard");
    }
};

TEST_P(GraphicsQualityTest, StoredSettingIsAppliedAtStart) {
    Build(GetParam());
    ExpectState(GetParam());
    // The entry without a material is the fourth in the list, hence index 3.
    EXPECT_TRUE(Logged("Quality Material missing: Tiles index: 3"));
}

TEST_P(GraphicsQualityTest, EveryChangeIsFollowed) {
    const Q q = GetParam();
    // Starting from a different setting makes sure the call below is a real change: high is
    // reached from low, the other two from high.
    Build(q == Q::high ? Q::low : Q::high);
    gm->SetQualitySetting(q);
    ExpectState(q);
    // And back to the best setting restores the defaults.
    gm->SetQualitySetting(Q::high);
    ExpectState(Q::high);
}

INSTANTIATE_TEST_SUITE_P(Settings, GraphicsQualityTest, ::testing::Values(Q::high, Q::medium, Q::low),
                         [](const ::testing::TestParamInfo<Q>& i) { return std::string(GameManager::QualityName(i.param)); });

TEST_F(GraphicsQualityTest, DestroyedComponentsNoLongerFollow) {
    Build(Q::high);
    // Record 0 requires high, so the drop to low would hide its object and swap its shader if
    // either component were still listening. Both must therefore have let go of the manager's
    // change event when destroyed.
    engine::Object::DestroyImmediate(objects[0]);
    engine::Object::DestroyImmediate(gqm);
    gm->SetQualitySetting(Q::low);
    EXPECT_TRUE(shown[0]->activeSelf());
    EXPECT_EQ(mats[0]->shader(), "Vorlen/WorldShader");
}

} // namespace
