#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "game/replay/ReplayWatch.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"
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
        // The main menu itself stays hidden under the popup.
        EXPECT_EQ(Alpha("UI"), 1.0f) << c.name;
        EXPECT_EQ(Alpha("UI/Popups/Popup_LevelStats"), 1.0f) << c.name;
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
    float reached = 0;
    Until([&] {
        played = played || GameplayManager::Instance->GetGameplayState() == GameplayState::playing;
        reached = LevelManager::Instance->player->followRoot->position().z;
        return ++frames > 1 && !ReplayWatch::Watching();
    }, 1200);
    EXPECT_TRUE(played) << "the watched run never started";
    EXPECT_GT(frames, 200) << "the watch ended before the run could";
    EXPECT_FALSE(ReplayWatch::Watching()) << "the run did not end";
    Settle();
    EXPECT_EQ(ui->GetActiveMenuID(), "MENU_ENDSCREEN");
    EXPECT_FLOAT_EQ(GameplayManager::Instance->GetPercentCompleted(), 0.42f);
    EXPECT_EQ(GameplayManager::Instance->GetDiamondsCollected(), 3);
    // Behind it the level stands where the watched run ended, not reset to its start.
    EXPECT_GT(reached, 3 * LevelManager::kTileLength);
    EXPECT_FLOAT_EQ(LevelManager::Instance->player->followRoot->position().z, reached);
}

// The kept wait before the start swipe, in which the level has not flown in yet, runs unseen
// but for a short lead-in; from then on every frame of the run is shown, and the run plays as
// kept.
TEST_F(ReplayWatchTest, TheWaitBeforeTheStartSwipePassesUnseen) {
    Open("en");
    if (HasFatalFailure()) return;
    constexpr int kWait = 150;
    std::string why;
    ASSERT_TRUE(ReplayWatch::Start(KeptRun(kWait), why)) << why;
    bool drawn = false;
    struct Hook {
        engine::Application::HookId id;
        ~Hook() { engine::Application::RemoveHook(id); }
    } hook{engine::Application::AddRenderHook([&drawn] { drawn = true; })};
    struct Frame {
        bool drawn;
        GameplayState state;
        float progress;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 2400 && ReplayWatch::Watching(); ++i) {
        drawn = false;
        Frames(1);
        frames.push_back({drawn, GameplayManager::Instance->GetGameplayState(), ReplayWatch::Progress()});
    }
    ASSERT_FALSE(ReplayWatch::Watching()) << "the watched run did not end";

    std::size_t firstUnseen = frames.size(), lastUnseen = 0, firstPlaying = frames.size();
    int unseen = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].drawn) {
            ++unseen;
            firstUnseen = std::min(firstUnseen, i);
            lastUnseen = i;
            EXPECT_EQ(frames[i].state, GameplayState::waiting) << "frame " << i << " ran unseen in a run under way";
        }
        if (frames[i].state == GameplayState::playing) firstPlaying = std::min(firstPlaying, i);
    }
    // The kept frames are 1/60 s long.
    const int leadIn = static_cast<int>(std::ceil(ReplayWatch::kLeadInSeconds * 60));
    EXPECT_EQ(unseen, kWait - leadIn);
    EXPECT_EQ(static_cast<int>(lastUnseen - firstUnseen) + 1, unseen) << "the unseen frames are not one stretch";
    ASSERT_LT(firstPlaying, frames.size()) << "the watched run never started";
    EXPECT_GE(firstPlaying - lastUnseen, static_cast<std::size_t>(leadIn));
    EXPECT_LE(firstPlaying - lastUnseen, static_cast<std::size_t>(leadIn) + 3);
    EXPECT_LT(frames[lastUnseen + 1].progress, 0.01f) << "the progress bar starts at the first frame shown";
    Settle();
    drawn = false;
    Frames(1);
    EXPECT_TRUE(drawn) << "frames after the watch are shown";
    EXPECT_EQ(ui->GetActiveMenuID(), "MENU_MAINMENU");
}

// Practice and Watch share a row: side by side when both are offered, and Practice alone in the
// row's middle when there is no run to watch.
TEST_F(ReplayWatchTest, PracticeAndWatchAreLaidOutForWhatIsOffered) {
    struct Case {
        const char* state;
        const char* row;
        bool watch;
    } cases[] = {
        {"end_failed", "UI/Menu_Endscreen/Content/RunButtons", false},
        {"end_failed_watch", "UI/Menu_Endscreen/Content/RunButtons", true},
        {"levelstats_level", "UI/Popups/Popup_LevelStats/Window/RunButtons", false},
        {"levelstats_watch", "UI/Popups/Popup_LevelStats/Window/RunButtons", true},
    };
    auto rect = [](engine::GameObject* go) { return go->GetComponent<engine::RectTransform>()->worldRect(); };
    for (const Case& c : cases) {
        Open("en");
        if (HasFatalFailure()) return;
        const ScreenState* state = nullptr;
        for (const ScreenState& s : kScreenStates)
            if (std::string(s.name) == c.state) state = &s;
        ASSERT_NE(state, nullptr) << c.state;
        state->reach(*this);
        Frames(2);
        engine::GameObject* row = engine::UIQuery::Find(c.row);
        ASSERT_NE(row, nullptr) << c.state;
        engine::Transform* practice = row->transform()->Find("PracticeButton");
        engine::Transform* watch = row->transform()->Find("WatchButton");
        ASSERT_TRUE(practice && watch) << c.state;
        ASSERT_TRUE(practice->gameObject()->activeSelf()) << c.state;
        ASSERT_EQ(watch->gameObject()->activeSelf(), c.watch) << c.state;
        const engine::Rect r = rect(row), p = rect(practice->gameObject());
        const float middle = r.x + r.width * 0.5f;
        if (!c.watch) {
            EXPECT_NEAR(p.x + p.width * 0.5f, middle, 0.5f) << c.state << ": Practice alone is not in the middle";
        } else {
            const engine::Rect w = rect(watch->gameObject());
            EXPECT_LT(p.x + p.width, w.x) << c.state;
            EXPECT_NEAR(p.width, w.width, 0.5f) << c.state;
            EXPECT_NEAR((p.x + w.x + w.width) * 0.5f, middle, 0.5f) << c.state;
            EXPECT_TRUE(p.x >= r.x - 0.5f && w.x + w.width <= r.x + r.width + 0.5f) << c.state << ": outside the row";
        }
        Reset();
    }
}

// A run kept on a phone, with a swipe just past the threshold and a steep swipe up and to the
// side, watched on screens of other shapes and densities: the runner changes lanes and jumps
// on the same frames as on the phone.
TEST_F(ReplayWatchTest, ARunKeptOnAnotherScreenPlaysAlike) {
    struct Shape {
        const char* name;
        int width, height;
        float dpi;
    };
    const Shape phone{"the phone it was kept on", 1080, 1920, 440};
    const std::vector<Shape> shapes = {
        {"a small window", 540, 960, 440},
        {"a landscape window", 960, 540, 96},
        {"a tablet", 1536, 2048, 264},
    };
    struct Restore {
        ~Restore() { engine::Screen::ResetToDefault(); }
    } restore;
    // At 440 dots per inch the threshold is 44 pixels: 54 to the right is a swipe, and 100 right
    // and 120 up is a swipe up.
    const std::string path = KeptRun(30);
    {
        std::ofstream(path, std::ios::binary)
            << "vorlen-replay 2\nbuild test\nlevel 1\ntempo 1\naudio-offset-ms 0\n"
               "screen 1080 1920 440\nclock-start 0 0 0\ncompletion 0.05\ndiamonds 0\n"
               "crowns 0\nperfect no\ndeaths 1\ninput\nset mouse-as-touch off\n"
               "0 wait UI/Menu_Ingame/Shield/Content/ShieldButton\n"
               "30 down 0 540 960\n31 move 0 540 1136\n32 up 0 540 1136\n"
               "90 down 0 540 700\n91 move 0 594 700\n92 up 0 594 700\n"
               "130 down 0 300 700\n131 move 0 100 700\n132 up 0 100 700\n"
               "170 down 0 540 700\n171 move 0 640 820\n172 up 0 640 820\n"
               "frames\n0 0.016666666666666666\n900 0.016666666666666666\n";
    }
    struct Step {
        int lane;
        bool jumping;
        bool operator==(const Step&) const = default;
    };
    auto watch = [&](const Shape& shape) {
        std::vector<Step> steps;
        // The runner's swipes measure the density when the scene starts.
        engine::Screen::dpi = shape.dpi;
        Open("en");
        if (HasFatalFailure()) return steps;
        engine::Screen::SetResolution(shape.width, shape.height);
        Frames(2);
        std::string why;
        EXPECT_TRUE(ReplayWatch::Start(path, why)) << shape.name << ": " << why;
        for (int i = 0; i < 1200 && ReplayWatch::Watching(); ++i) {
            Frames(1);
            const Player* player = LevelManager::Instance ? LevelManager::Instance->player.get() : nullptr;
            if (player && GameplayManager::Instance->GetGameplayState() == GameplayState::playing)
                steps.push_back({player->currentLane, player->jumpTimer > 0});
        }
        Reset();
        return steps;
    };
    const std::vector<Step> kept = watch(phone);
    ASSERT_FALSE(kept.empty()) << "the run never started";
    std::vector<int> lanes;
    bool jumped = false;
    for (const Step& s : kept) {
        if (lanes.empty() || lanes.back() != s.lane) lanes.push_back(s.lane);
        jumped = jumped || s.jumping;
    }
    ASSERT_EQ(lanes, (std::vector<int>{0, 1, 0})) << "the kept run's lane changes";
    ASSERT_TRUE(jumped) << "the kept run's jump";
    for (const Shape& shape : shapes) {
        const std::vector<Step> steps = watch(shape);
        std::size_t differs = 0;
        while (differs < std::min(steps.size(), kept.size()) && steps[differs] == kept[differs]) ++differs;
        EXPECT_TRUE(differs == steps.size() && differs == kept.size())
            << shape.name << ": the run goes otherwise from its frame " << differs << " (of " << kept.size() << " kept, "
            << steps.size() << " watched)";
    }
}

} // namespace
