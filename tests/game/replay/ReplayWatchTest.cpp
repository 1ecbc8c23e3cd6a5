#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/ui/CanvasGroup.h"
#include "game/replay/ReplayWatch.h"
#include "game/ui/ScreenStates.h"

namespace {

class ReplayWatchTest : public ::testing::Test, public ScreenStateRig {
protected:
    void TearDown() override { Reset(); }
    static float Alpha(const char* path) {
        engine::GameObject* go = engine::UIQuery::Find(path);
        return go ? engine::CanvasGroup::Evaluate(go).alpha : -1;
    }
};

// The watched run plays under a hidden UI; each of the player's ways out ends it and brings
// back the statistics it was started from, with the UI shown again.
TEST_F(ReplayWatchTest, ThePlayersInputEndsTheWatch) {
    using T = engine::InputEventType;
    struct Case {
        const char* name;
        engine::InputEvent event;
    };
    const std::vector<Case> cases = {
        {"Escape", engine::InputEvent::KeyEvent(T::KeyDown, engine::KeyCode::Escape)},
        {"the gamepad's back button", engine::InputEvent::KeyEvent(T::KeyDown, engine::KeyCode::GamepadBack)},
        {"a tap", engine::InputEvent::TouchEvent(T::TouchDown, 3, {540, 400})},
        {"a click", engine::InputEvent::MouseEvent(T::MouseDown, 0, {540, 400})},
    };
    for (const Case& c : cases) {
        Open("en");
        if (HasFatalFailure()) return;
        KeptRun();
        MainMenu()->OnClickStats();
        Settle();
        auto* stats = Screen<Popup_LevelStats>("UI/Popups/Popup_LevelStats");
        ASSERT_NE(stats, nullptr);
        ASSERT_TRUE(stats->watchButton && stats->watchButton->activeSelf()) << c.name;
        stats->OnClickWatch();
        Frames(150);
        ASSERT_TRUE(ReplayWatch::Watching()) << c.name;
        EXPECT_EQ(GameplayManager::Instance->GetGameplayState(), GameplayState::playing) << c.name << ": the replay's swipe";
        EXPECT_EQ(Alpha("UI/Menu_Ingame"), 0.0f) << c.name;
        EXPECT_TRUE(engine::UIQuery::Find("WatchOverlay/Canvas/Content")->activeSelf()) << c.name;
        EXPECT_GT(ReplayWatch::Progress(), 0.05f) << c.name;

        engine::Input::Push(c.event);
        Frames(1);
        EXPECT_FALSE(ReplayWatch::Watching()) << c.name;
        Settle();
        EXPECT_EQ(ui->GetActiveMenuID(), "MENU_MAINMENU") << c.name;
        EXPECT_EQ(ui->GetActivePopupID(), "POPUP_LEVELSTATS") << c.name;
        EXPECT_EQ(Alpha("UI/Menu_MainMenu"), 1.0f) << c.name;
        EXPECT_FALSE(engine::UIQuery::Find("WatchOverlay/Canvas/Content")->activeSelf()) << c.name;
        EXPECT_FALSE(GameplayManager::Instance->watching) << c.name;
        Reset();
    }
}

// Watched from the end screen, the run plays to its end and the end screen comes back with
// the result it showed.
TEST_F(ReplayWatchTest, TheRunsEndReturnsToTheEndScreen) {
    Open("en");
    if (HasFatalFailure()) return;
    KeptRun();
    End(0.42f, false, Menu_Endscreen::OfferState::none);
    auto* end = Screen<Menu_Endscreen>("UI/Menu_Endscreen");
    ASSERT_NE(end, nullptr);
    ASSERT_TRUE(end->watchButton && end->watchButton->activeSelf());
    end->OnClickWatch();
    int frames = 0;
    bool played = false;
    Until([&] {
        played = played || GameplayManager::Instance->GetGameplayState() == GameplayState::playing;
        return ++frames > 1 && !ReplayWatch::Watching();
    }, 1200);
    EXPECT_TRUE(played) << "the watched run never started";
    EXPECT_GT(frames, 200) << "the watch ended before the run could";
    EXPECT_FALSE(ReplayWatch::Watching()) << "the run did not end";
    Settle();
    EXPECT_EQ(ui->GetActiveMenuID(), "MENU_ENDSCREEN");
    EXPECT_FLOAT_EQ(GameplayManager::Instance->GetPercentCompleted(), 0.42f);
    EXPECT_EQ(GameplayManager::Instance->GetDiamondsCollected(), 3);
}

} // namespace
