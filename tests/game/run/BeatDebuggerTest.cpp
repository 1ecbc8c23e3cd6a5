/*
 * Runs BeatDebugger once in a played level with a GameManager set by hand and once with neither,
 * and expects a followed player only in the first case.
 */
#include "RunRig.h"
#include "game/frame/GameManager.h"
#include "game/run/BeatDebugger.h"

namespace {

class BeatDebuggerTest : public runrig::RunRigTest {};

TEST_F(BeatDebuggerTest, FollowsThePlayerAndCountsTiles) {
    auto* game = engine::GameObject::Create("Game", startup)->AddComponent<GameManager>();
    GameManager::Instance = game;
    auto* debugger = engine::GameObject::Create("BeatDebugger", startup)->AddComponent<BeatDebugger>();
    NewLevel();
    Floor(0, 40);
    Load();
    Play();
    // Over tiles of 1.5 units that is 2.67 tiles, and step is expected to hold the 2 whole ones.
    Frames(60); // 4 units at 160 BPM
    EXPECT_EQ(debugger->player.get(), player);
    EXPECT_EQ(debugger->step, 2);
    EXPECT_FLOAT_EQ(debugger->transform()->position().z, FollowZ());
    gp->SetState(GameplayState::restart);
    EXPECT_EQ(debugger->step, 0);
    // The static pointer would otherwise carry over into the next test.
    GameManager::Instance = nullptr;
}

TEST_F(BeatDebuggerTest, ALevelOpenedOnItsOwnHasNothingToFollow) {
    auto* debugger = engine::GameObject::Create("BeatDebugger", startup)->AddComponent<BeatDebugger>();
    Frames(2);
    EXPECT_EQ(debugger->player.get(), nullptr);
}

} // namespace
