#include <cmath>

#include <gtest/gtest.h>

#include "../frame/ManagerSlots.h"
#include "../run/RunRig.h"
#include "engine/physics/Collider.h"
#include "game/content/LevelObject_Breakable.h"
#include "game/content/LevelObject_Cannon.h"
#include "game/persistence/PlayerStats.h"
#include "platform/fake/FakePlatform.h"

namespace {

using runrig::kTile;

// Level 4 as shipped: a cannon on tile 86 in the left lane with a breakable three tiles before it
// in its line, and a breakable beside the cannon in the middle lane. The runner, set down in the
// right lane before them, runs past: the shots break the breakable in their line; the one beside
// the cannon is untouched; the runner lives.
TEST(CannonLineLevelTest, ShotsBreakTheBreakableInTheirLine) {
    FakePlatform fakes;
    ClearManagerSlots();
    runrig::ResetWorld();
    engine::SceneManager::RegisterSceneBuilder("Level_04", nullptr);
    fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    runrig::StartLoop();
    ASSERT_TRUE(engine::SceneManager::LoadScene("Startup").IsValid());
    LevelManager* lm = LevelManager::Instance;
    GameplayManager* gp = GameplayManager::Instance;
    ASSERT_TRUE(lm && gp && lm->player);
    lm->CheckLoadedLevel("Level_04");
    for (int i = 0; i < 30 && !lm->GetLoadedLevel(); ++i) engine::Application::RunFrame();
    ASSERT_NE(lm->GetLoadedLevel(), nullptr);
    LevelObject_Breakable *inLine = nullptr, *beside = nullptr;
    bool cannon = false;
    for (const auto& ref : lm->GetLoadedLevel()->levelObjects) {
        const engine::Vector3 at = ref->targetPos; // where it lands, in the track's space
        const int tile = static_cast<int>(std::floor(at.z / kTile));
        const int lane = static_cast<int>(std::lround(at.x / kTile));
        if (dynamic_cast<LevelObject_Cannon*>(ref.get()) && tile == 86 && lane == -1) cannon = true;
        if (auto* b = dynamic_cast<LevelObject_Breakable*>(ref.get())) {
            if (tile == 83 && lane == -1) inLine = b;
            if (tile == 86 && lane == 0) beside = b;
        }
    }
    ASSERT_TRUE(cannon && inLine && beside) << "the level's layout around tile 86 changed";
    bool died = false;
    gp->PlayerDied.Subscribe([&] { died = true; });
    for (int i = 0; i < 5; ++i) engine::Application::RunFrame();
    gp->PlaySelectedLevel();
    engine::Application::RunFrame();
    Player* player = lm->player.get();
    player->followRoot->localPosition.z = 78 * kTile;
    player->currentLane = 1;
    player->playerNode->localPosition.x = kTile;
    while (!died && player->followRoot->localPosition.z < 88 * kTile && gp->GetGameplayState() == GameplayState::playing)
        engine::Application::RunFrame();
    EXPECT_FALSE(died);
    EXPECT_FALSE(inLine->breakCollider->enabled()) << "broken by the shots";
    EXPECT_TRUE(beside->breakCollider->enabled()) << "out of the line of fire";
    runrig::ResetWorld();
    ClearManagerSlots();
    engine::Log::SetSink(nullptr);
}

} // namespace
