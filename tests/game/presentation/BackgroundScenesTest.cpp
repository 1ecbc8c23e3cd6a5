/*
 * Loads each background scene from its file and drives its Background component by hand through a
 * start, a beat, a quality switch and a restart. The fixture first builds a clean runtime with a
 * GameplayManager and collects log lines of warning level or above, which the test requires to be
 * absent after loading. Asserts guard the references that later steps dereference, so a scene with
 * a missing material stops there instead of crashing.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/presentation/Background.h"
#include "game/presentation/GameShaders.h"
#include "game/run/GameplayManager.h"

namespace {

// Every shipped background scene loads cleanly, pulses on the beat, tints, and has a cheap
// shader for each of its world materials.
class BackgroundScenesTest : public ::testing::TestWithParam<const char*> {
protected:
    std::vector<std::string> problems;
    GameplayManager* gp = nullptr;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::RenderSettings::Reset();
        // Other cases stand in for some scenes with builders; this one reads the shipped file.
        engine::SceneManager::RegisterSceneBuilder(GetParam(), nullptr);
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        engine::Log::SetSink([this](engine::LogLevel l, std::string_view m) {
            if (l >= engine::LogLevel::warning) problems.emplace_back(m);
        });
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
        gp = engine::GameObject::Create("GameplayManager")->AddComponent<GameplayManager>();
        // The instance is in place before the test loads the background, and TearDown clears it
        // before the reset destroys the object.
        GameplayManager::Instance = gp;
    }
    void TearDown() override {
        GameplayManager::Instance = nullptr;
        engine::Log::SetSink(nullptr);
        engine::SceneRuntime::Reset();
        engine::RenderSettings::Reset();
    }
};

TEST_P(BackgroundScenesTest, LoadsPulsesAndHasCheapVariants) {
    engine::Scene s = engine::SceneManager::LoadScene(GetParam(), engine::LoadSceneMode::Additive);
    ASSERT_TRUE(s.IsValid());
    // The message is evaluated only on failure, when problems holds at least one line, so front()
    // is valid.
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::vector<engine::GameObject*> roots;
    s.GetRootGameObjects(roots);
    ASSERT_FALSE(roots.empty());
    auto* bg = roots.front()->GetComponent<Background>();
    ASSERT_NE(bg, nullptr);
    ASSERT_TRUE(bg->sunPosition);
    ASSERT_TRUE(bg->skybox);
    ASSERT_TRUE(bg->tileMaterial);
    ASSERT_FALSE(bg->backgroundMaterials.empty());
    for (const auto& m : bg->backgroundMaterials) ASSERT_TRUE(m);
    ASSERT_GE(bg->beatMaterials.size(), 2u);
    for (const auto& lod : bg->lodMaterials) {
        ASSERT_TRUE(lod.material);
        EXPECT_TRUE(GameShaders::Exists(lod.defaultShader)) << lod.defaultShader;
        // The shader stored in the scene must equal the one the lookup derives, so the two cannot
        // drift apart.
        EXPECT_EQ(lod.lodShader, GameShaders::CheapVariant(lod.defaultShader));
    }
    for (const auto& d : bg->decoreMaterials) ASSERT_TRUE(d);
    // The glare is the only sun: no sphere or disc but the sky is large enough to read as one.
    std::vector<engine::MeshFilter*> filters;
    roots.front()->GetComponentsInChildren(filters, true);
    for (engine::MeshFilter* f : filters) {
        // The sky is recognised by its transform, and the mesh is tested for null before its name
        // is read.
        if (f->transform() == bg->skybox.get() || !f->mesh() || f->mesh()->name != "Sphere") continue;
        const engine::Vector3 size = f->transform()->lossyScale();
        // The largest axis decides, so a flattened sphere counts too: a scale of (7, 0.1, 7) fails
        // because 7 is not below 6.
        EXPECT_LT(std::max({size.x, size.y, size.z}), 6.0f) << f->gameObject()->name;
    }

    engine::SceneRuntime::Update(); // Start
    EXPECT_FLOAT_EQ(engine::RenderSettings::fogColor.r, bg->defaultFogColor.r);
    // The frame time is set by hand to a 60th of a second. After one beat, two updates must lift
    // every beat material above 0.4.
    gp->gameplayDeltaTime = 1.0f / 60;
    bg->Beat(BeatManager::BeatType{0});
    bg->UpdateBeat();
    bg->UpdateBeat();
    for (const auto& b : bg->beatMaterials) EXPECT_GT(b.material->GetFloat("_BeatStrength"), 0.4f);

    // Low quality must put the cheap shader on each listed material and high must bring the
    // default back, so the switch is shown to work in both directions.
    bg->SetupMaterialQuality(GameManager::QualitySetting::low);
    for (const auto& lod : bg->lodMaterials) EXPECT_EQ(lod.material->shader(), lod.lodShader);
    bg->SetupMaterialQuality(GameManager::QualitySetting::high);
    for (const auto& lod : bg->lodMaterials) EXPECT_EQ(lod.material->shader(), lod.defaultShader);
    // The pulse raised above is still part of the state here, so a strength of 0 shows that
    // Restart clears it.
    bg->Restart();
    for (const auto& b : bg->beatMaterials) EXPECT_FLOAT_EQ(b.material->GetFloat("_BeatStrength"), 0);
}

// Each name is both the scene to load and the builder that SetUp unregisters.
INSTANTIATE_TEST_SUITE_P(Shipped, BackgroundScenesTest,
                         ::testing::Values("Background_01", "Background_02", "Background_03", "Background_04",
                                           "Background_05", "Background_06", "Background_07", "Background_08",
                                           "Background_ComingSoon"));

} // namespace
