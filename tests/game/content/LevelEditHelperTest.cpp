/*
 * Checks the level editing helper on hand-built scenes: LevelChanged lays out copies of a
 * separator below the helper, and a helper that finds a game running destroys itself. Each test
 * creates its own objects, drives the helper and calls EndOfFrame before looking, so that removals
 * have taken effect. GameManager::Instance makes the difference between the two situations: it is
 * null while separators are laid out and set for the running game.
 */
#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/content/LevelEditHelper.h"
#include "game/frame/GameManager.h"
#include "game/run/Level.h"

namespace {

class LevelEditHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scene runtime and GameManager::Instance are static, so they are cleared on both
        // sides of a test; otherwise one test's game would decide how the next test's helper
        // behaves.
        engine::SceneRuntime::Reset();
        GameManager::Instance = nullptr;
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Level_Edit"));
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        GameManager::Instance = nullptr;
    }
};

TEST_F(LevelEditHelperTest, PlacesASeparatorEveryFourTiles) {
    const struct {
        int length;
        // The count is length / 4 + 1 in whole numbers: 17 / 4 + 1 = 5, and length 0 still gets
        // the separator at the start.
        int copies;
    } cases[] = {{0, 1}, {3, 1}, {4, 2}, {17, 5}};
    for (const auto& c : cases) {
        auto* level = engine::GameObject::Create("Level")->AddComponent<Level>();
        level->length = c.length;
        engine::GameObject* sep = engine::GameObject::Create("Separator");
        auto* helper = engine::GameObject::Create("Helper")->AddComponent<LevelEditHelper>();
        helper->level = level;
        helper->separator = sep;
        helper->LevelChanged();
        helper->LevelChanged(); // the previous copies go
        engine::SceneRuntime::EndOfFrame();
        ASSERT_EQ(static_cast<int>(helper->separators.size()), c.copies) << c.length;
        EXPECT_EQ(helper->transform()->childCount(), c.copies) << c.length;
        for (int k = 0; k < c.copies; ++k) {
            engine::GameObject* copy = helper->separators[static_cast<std::size_t>(k)].get();
            ASSERT_NE(copy, nullptr);
            // Four tiles of 1.5 make the step of 6, and the row starts half a tile before zero: k
            // = 2 lies at 11.25.
            EXPECT_FLOAT_EQ(copy->transform()->position().z, 6.0f * static_cast<float>(k) - 0.75f);
            EXPECT_TRUE(copy->activeSelf());
        }
        EXPECT_FALSE(sep->activeSelf()) << "the template is hidden after copying";
    }
}

TEST_F(LevelEditHelperTest, RemovesItselfFromARunningGame) {
    auto* game = engine::GameObject::Create("Game")->AddComponent<GameManager>();
    GameManager::Instance = game;
    // The Ref turns false once its object is destroyed, which a raw pointer could not show.
    engine::Ref<engine::GameObject> helper = engine::GameObject::Create("Helper");
    helper->AddComponent<LevelEditHelper>();
    engine::SceneRuntime::EndOfFrame();
    EXPECT_FALSE(helper);
}

} // namespace
