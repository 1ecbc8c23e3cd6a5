/*
 * Drives the UI manager by hand, frame by frame, and checks which menu and popup are shown, what
 * waits in the queue, when input is let through and when the dimmer is on. The fixture first
 * builds menus, popups, event system and dimmer as scene objects, then initializes the manager
 * over them. Tests make requests and call Frame, which sets the clock and ticks the manager once,
 * so moves progress only by the steps a test asks for. Menu sequences are a table run by one
 * parameterized test, while popups, input and clip lengths have tests of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/EventSystem.h"
#include "game/ui/Menu.h"
#include "game/ui/Popup.h"
#include "game/ui/UIManager.h"
#include "platform/Platform.h"
#include "platform/fake/FakeAudioPlayer.h"
#include "../frame/ManagerSlots.h"

using engine::GameObject;
using engine::Time;

namespace {

// The only state has no transitions, so the controller plays nothing of interest. It supplies the
// bool that the dimmer and the animations switch, and clip names with lengths for the duration
// test. A parse error marks the test as failed but still returns the null pointer.
std::shared_ptr<engine::AnimatorController> ActiveController() {
    std::string error;
    auto c = engine::AnimatorController::FromJsonText(
        R"({"parameters":[{"name":"Active","type":"bool"}],
            "clips":[{"name":"Waiting","length":0.1},{"name":"PopIn","length":0.4},{"name":"MoveOut","length":0.25},
                     {"name":"LaterIn","length":0.5}],
            "layers":[{"name":"Base","defaultState":"Waiting","states":[{"name":"Waiting","clip":"Waiting"}]}]})",
        "test", &error);
    EXPECT_TRUE(c) << error;
    return c;
}

// Menus A (longest move in 0.4 s, out 0.3 s), B (in 0.2 s, out 0.2 s) and Z (no elements);
// popups P and Q (pop in and out 0.2 s); one dimmer; the event system.
class UIManagerTest : public ::testing::Test {
protected:
    // The scene runtime holds the objects behind these raw pointers, so they are good only until
    // its Reset in TearDown.
    UIManager* ui = nullptr;
    FakeAudioPlayer audio;
    engine::Animator* dimmer = nullptr;
    engine::EventSystem* events = nullptr;
    engine::StandaloneInputModule* module = nullptr;
    std::vector<std::string> logs;

    // The order matters. The runtime, clock and manager slots are cleared before any object
    // exists, and the menus, popups and manager fields are in place before Initialize, since that
    // call fills the menu and popup lists the tests index.
    void SetUp() override {
        engine::SceneRuntime::Reset();
        Time::Reset();
        ClearManagerSlots();
        Platform::audio = &audio;
        // The debug level lets low-level messages reach the sink too, so a test can compare the
        // whole list of logs.
        engine::Log::SetLevel(engine::LogLevel::debug);
        engine::Log::SetSink([this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
        MakeMenu("A", {{0.4f, 0.3f}, {0.1f, 0.1f}});
        MakeMenu("B", {{0.2f, 0.2f}});
        MakeMenu("Z", {});
        MakePopup("P", true);
        MakePopup("Q", false);
        GameObject* es = GameObject::Create("EventSystem");
        events = es->AddComponent<engine::EventSystem>();
        module = es->AddComponent<engine::StandaloneInputModule>();
        dimmer = GameObject::Create("Dimmer")->AddComponent<engine::Animator>();
        dimmer->runtimeAnimatorController = ActiveController();
        ui = GameObject::Create("UIManager")->AddComponent<UIManager>();
        ui->eventSystem = events;
        ui->inputModule = module;
        ui->popupFades = {dimmer};
        ui->Initialize();
    }
    // The sink captures this fixture and the audio pointer refers to a member of it, so both must
    // be cleared before the fixture dies. The scene goes first, while the fake player can still be
    // called.
    void TearDown() override {
        engine::SceneRuntime::Reset();
        ClearManagerSlots();
        Platform::audio = nullptr;
        engine::Log::SetSink(nullptr);
        engine::Log::SetLevel(engine::LogLevel::info);
        Time::Reset();
    }

    // Each pair is the move-in and move-out time of one child element. The slowest element sets
    // the pace: for A that is 0.4 s in and 0.3 s out, and its 0.1 s element changes nothing. An
    // empty list gives a menu that has nothing to wait for.
    static void MakeMenu(const std::string& id, std::vector<std::pair<float, float>> elements) {
        GameObject* root = GameObject::Create("Menu_" + id);
        root->AddComponent<Menu>()->menuID = id;
        for (auto [in, out] : elements) {
            GameObject* e = GameObject::Create("Element");
            e->transform()->SetParent(root->transform(), false);
            auto* a = e->AddComponent<MenuAnimation>();
            a->pushInDuration = in;
            a->pushOutDuration = out;
        }
    }
    // The flag says whether this popup asks for the dimmed background. The single window takes 0.2
    // s each way, so a frame of 0.21 s finishes either move.
    static void MakePopup(const std::string& id, bool fade) {
        GameObject* root = GameObject::Create("Popup_" + id);
        auto* p = root->AddComponent<Popup>();
        p->popupID = id;
        p->fadeBackground = fade;
        GameObject* e = GameObject::Create("Window");
        e->transform()->SetParent(root->transform(), false);
        auto* a = e->AddComponent<PopupAnimation>();
        a->popInDuration = 0.2f;
        a->popOutDuration = 0.2f;
    }
    // One frame: scaled and real time advance by the given steps.
    void Frame(float scaled, float real) {
        // Menus run on the scaled step and popups on the real one, so passing 0 as the first value
        // pauses menus alone. The values are set before the tick because the manager reads them
        // during it.
        Time::deltaTime = scaled;
        Time::unscaledDeltaTime = real;
        Time::unscaledTime += real;
        ui->Tick();
    }
};

// One request or time step and the state expected right after it. A menu that is still moving in
// is already the current one but not yet the active one, and while it moves out to make room it
// remains both.
struct Step {
    const char* op; // "push X", "instant", "tick <seconds>"
    const char* active;
    const char* current;
    std::size_t queued;
};
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

class MenuSequenceTest : public UIManagerTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(MenuSequenceTest, ShowsWhatEachRequestLeadsTo) {
    const Sequence& s = GetParam();
    int n = 0;
    for (const Step& st : s.steps) {
        const std::string op = st.op;
        // Both prefixes are five characters long, so substr(5) yields the menu name or the
        // seconds. Anything that is neither a push nor the instant call is read as a tick, and
        // std::stof throws if no number follows.
        if (op.rfind("push ", 0) == 0) ui->PushIn(op.substr(5));
        else if (op == "instant") ui->PushOutInstant();
        else Frame(std::stof(op.substr(5)), std::stof(op.substr(5)));
        EXPECT_EQ(ui->GetActiveMenuID(), st.active) << s.name << " step " << n << " " << op;
        EXPECT_EQ(ui->GetCurrentMenuID(), st.current) << s.name << " step " << n << " " << op;
        EXPECT_EQ(ui->menuQueue().size(), st.queued) << s.name << " step " << n << " " << op;
        ++n;
    }
}

// Ticks are chosen just past a limit: A needs 0.2 s to count as in, so 0.15 s leaves it current
// only and 0.06 s more makes it active. The lambda turns the sequence name into part of the test
// name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, MenuSequenceTest,
    ::testing::Values(
        // A counts as moved in at half its longest element move.
        Sequence{"halfOfTheLongestMoveIn", {{"push A", "", "A", 0}, {"tick 0.15", "", "A", 0}, {"tick 0.06", "A", "A", 0}}},
        // B starts only after A's longest move out (0.3 s).
        Sequence{"replaceWaitsForTheMoveOut",
                 {{"push A", "", "A", 0}, {"tick 0.25", "A", "A", 0}, {"push B", "A", "A", 1}, {"tick 0.25", "A", "A", 1},
                  {"tick 0.06", "", "B", 0}, {"tick 0.11", "B", "B", 0}}},
        Sequence{"noElementsMovesWithinTheCall", {{"push Z", "Z", "Z", 0}, {"push A", "", "A", 0}}},
        Sequence{"queuedTwiceIsDroppedOnce",
                 {{"push A", "", "A", 0}, {"tick 0.25", "A", "A", 0}, {"push B", "A", "A", 1}, {"push B", "A", "A", 1}}},
        // A request during a move in waits until a menu has moved out.
        Sequence{"requestWhileMovingInWaits",
                 {{"push A", "", "A", 0}, {"push B", "", "A", 1}, {"tick 0.25", "A", "A", 1}, {"tick 1", "A", "A", 1},
                  {"push Z", "A", "A", 2}, {"tick 0.31", "", "B", 1}, {"tick 0.11", "B", "B", 1}}},
        Sequence{"unknownIdDoesNothing", {{"push NOPE", "", "", 0}, {"tick 1", "", "", 0}}},
        // The end of a run: queue the next menu, then drop the shown one at once.
        Sequence{"pushOutInstantStartsTheQueuedMenu",
                 {{"push A", "", "A", 0}, {"tick 0.25", "A", "A", 0}, {"push B", "A", "A", 1}, {"instant", "", "B", 0},
                  {"tick 0.11", "B", "B", 0}}},
        Sequence{"pushOutInstantKeepsAMenuThatReplacedItAtOnce",
                 {{"push A", "", "A", 0}, {"tick 0.25", "A", "A", 0}, {"push B", "A", "A", 1}, {"tick 0.31", "", "B", 0},
                  {"tick 0.11", "B", "B", 0}, {"push Z", "B", "B", 1}, {"tick 0.21", "Z", "Z", 0}, {"instant", "Z", "Z", 0}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UIManagerTest, MenuRootsAreActiveOnlyWhileShownOrMoving) {
    GameObject* a = ui->menus[0].root.get();
    ASSERT_EQ(ui->menus.size(), 3u);
    EXPECT_FALSE(a->activeSelf());
    ui->PushIn("A");
    EXPECT_TRUE(a->activeSelf());
    Frame(0.21f, 0.21f);
    ui->PushIn("B");
    // This is longer than A's 0.3 s move out, so A's root is switched off and B's is switched on
    // in the same tick.
    Frame(0.31f, 0.31f);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_TRUE(ui->menus[1].root->activeSelf());
}

TEST_F(UIManagerTest, MenusDoNotMoveWhileTheLevelIsPausedButPopupsDo) {
    ui->PushIn("A");
    ui->PopIn("P", false);
    // Thirty frames make half a second of real time, more than the popup's 0.2 s, while the scaled
    // step remains 0.
    for (int i = 0; i < 30; ++i) Frame(0, 1.0f / 60);
    EXPECT_EQ(ui->GetActiveMenuID(), "");
    EXPECT_TRUE(ui->popupInTransition == false);
    EXPECT_EQ(ui->GetActivePopupID(), "P");
}

// The second argument of PopIn asks to wait in line. Even a whole second does not bring Q up,
// because only closing P makes room, and the exit sound is played for the close and not for the
// queueing.
TEST_F(UIManagerTest, QueuedPopupWaitsForTheShownOneToClose) {
    ui->PopIn("P", false);
    Frame(0.21f, 0.21f);
    ui->PopIn("Q", true);
    Frame(1, 1);
    EXPECT_EQ(ui->GetActivePopupID(), "P");
    EXPECT_TRUE(audio.Played().empty());
    ui->ClosePopup();
    Frame(0.21f, 0.21f);
    EXPECT_EQ(ui->GetActivePopupID(), "Q");
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_exit"});
}

TEST_F(UIManagerTest, ReplacingPopupClosesTheShownOneFirstAndComesBackWhenQueued) {
    ui->PopIn("P", false);
    Frame(0.21f, 0.21f);
    // The options-language round trip: the first comes back after the second closes.
    ui->PopIn("Q", false);
    // P is still closing here, yet it can be queued again behind Q. One exit sound so far shows
    // that the queued request did not start a second close.
    ui->PopIn("P", true);
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_exit"});
    EXPECT_EQ(ui->GetActivePopupID(), "P");
    Frame(0.21f, 0.21f);
    EXPECT_EQ(ui->GetActivePopupID(), "Q");
    EXPECT_FALSE(ui->popups[0].root->activeSelf());
    Frame(0.21f, 0.21f);
    ui->ClosePopup();
    Frame(0.21f, 0.21f);
    EXPECT_EQ(ui->GetActivePopupID(), "P");
}

// The dimmer is switched on as soon as P is asked for, before its pop-in ends, and is off once Q,
// made without the fade flag, has taken over.
TEST_F(UIManagerTest, DimmerFollowsThePopupsThatAskForIt) {
    ui->PopIn("P", false);
    EXPECT_TRUE(dimmer->GetBool("Active"));
    Frame(0.21f, 0.21f);
    ui->PopIn("Q", false);
    Frame(0.21f, 0.21f);
    // Q does not dim and nothing waits behind it.
    EXPECT_EQ(ui->GetActivePopupID(), "Q");
    EXPECT_FALSE(dimmer->GetBool("Active"));
    ui->ClosePopup();
    Frame(0.21f, 0.21f);
    EXPECT_EQ(ui->GetActivePopupID(), "");
    EXPECT_FALSE(dimmer->GetBool("Active"));
}

TEST_F(UIManagerTest, UnknownPopupAndStrayPopOutAreLoggedAndChangeNothing) {
    ui->PopIn("NOPE", false);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_FALSE(ui->popupInTransition);
    ui->PopIn("P", false);
    // Q was never opened, so its report that it has popped out must not disturb P, which counts as
    // active from the moment it was requested.
    ui->PopupHasPopedOut(ui->popups[1].popup.get());
    EXPECT_EQ(ui->GetActivePopupID(), "P");
    EXPECT_EQ(logs, (std::vector<std::string>{"UIManager: No popup with that ID found",
                                              "Something went wrong in UIManager: PopupHasPopedOut. Popup: Popup_Q"}));
}

// The cases build on each other: each one starts from the state the previous one left, so their
// order cannot be changed. A popup that closes with no successor leaves input on, while one that
// is being replaced turns it off.
TEST_F(UIManagerTest, InputPassesOnlyWhileSomethingIsShownAndNothingMoves) {
    struct Case {
        const char* what;
        std::function<void()> act;
        bool enabled;
    };
    const Case cases[] = {
        {"nothing shown", [] {}, false},
        {"menu moving in", [&] { ui->PushIn("A"); }, false},
        {"menu shown", [&] { Frame(0.21f, 0.21f); }, true},
        {"popup popping in", [&] { ui->PopIn("P", false); }, false},
        {"popup shown", [&] { Frame(0.21f, 0.21f); }, true},
        {"popup closing by itself", [&] { ui->ClosePopup(); }, true},
        {"popup closed", [&] { Frame(0.21f, 0.21f); }, true},
        {"popup being replaced", [&] { ui->PopIn("P", false); Frame(0.21f, 0.21f); ui->PopIn("Q", false); }, false},
        {"menu moving out", [&] { Frame(0.41f, 0.41f); ui->ClosePopup(); Frame(0.21f, 0.21f); ui->PushIn("B"); }, false},
    };
    for (const Case& c : cases) {
        c.act();
        // A tick of zero length lets the manager bring the input state up to date without moving
        // any animation on.
        Frame(0, 0);
        EXPECT_EQ(ui->IsInputEnabled(), c.enabled) << c.what;
        EXPECT_EQ(events->enabled(), c.enabled) << c.what;
        EXPECT_EQ(module->enabled(), c.enabled) << c.what;
    }
}

TEST_F(UIManagerTest, ClipNamesGiveTheDurations) {
    GameObject* e = GameObject::Create("Element");
    auto* anim = e->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = ActiveController();
    auto* m = e->AddComponent<MenuAnimation>();
    auto* p = e->AddComponent<PopupAnimation>();
    m->Initialize();
    p->Initialize();
    // "LaterIn" overwrites "PopIn"; "MoveOut" gives the move out; menus add 0.03 s.
    EXPECT_FLOAT_EQ(m->pushInDuration, 0.53f);
    EXPECT_FLOAT_EQ(m->pushOutDuration, 0.28f);
    EXPECT_FLOAT_EQ(p->popInDuration, 0.5f);
    EXPECT_FLOAT_EQ(p->popOutDuration, 0.25f);
    m->moveInDelay = 0.2f;
    // The returned time includes the delay: 0.2 s plus 0.53 s. During the delay the animator's
    // bool is still off, and ForceIn sets the moved-in state and the bool without waiting for it.
    EXPECT_FLOAT_EQ(m->PlayAnimation(MenuAnimation::moveState::MoveIn), 0.73f);
    EXPECT_FALSE(anim->GetBool("Active"));
    EXPECT_FALSE(m->HasMovedIn());
    m->ForceIn();
    EXPECT_TRUE(m->HasMovedIn());
    EXPECT_TRUE(anim->GetBool("Active"));
}

} // namespace
