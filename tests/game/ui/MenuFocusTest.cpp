/*
 * Runs the start-up scene on the headless loop and works its screens by keys, checking which
 * control holds the keyboard focus after them. PathOf names a control by its scene path, and
 * Pressable collects the paths a finger could use, which is the yardstick for what Tab must visit.
 * The first focus key only shows the focus, later ones move it or press, and a touch hides it. One
 * fixture starts from the main menu, the other opens each listed screen state; they share the key
 * helper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIQuery.h"
#include "game/frame/ManagerSlots.h"
#include "game/persistence/PlayerStats.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/ScreenStates.h"
#include "game/ui/UIManager.h"
#include "platform/fake/FakePlatform.h"

namespace {

using engine::KeyCode;

// Climbs from the object to its root and puts each parent's name in front, so the path reads root
// first. Two controls with the same path would fall together in the sets below, so paths on one
// screen must differ.
std::string PathOf(engine::GameObject* go) {
    std::string path = go->name;
    for (engine::Transform* t = go->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name + "/" + path;
    return path;
}

// Every control of the given kinds on the shown screen that a finger could use now (shown,
// interactable, not covered: the pause panel covers the pause and shield buttons), by scene path.
template <class... Control>
std::set<std::string> Pressable(const UIManager* ui) {
    // An open popup is searched in place of the menu under it.
    engine::GameObject* root = ui->IsAnyPopupActive() ? ui->GetActivePopup().root.get() : ui->GetActiveMenu().root.get();
    std::set<std::string> out;
    // The argument is a null pointer used only for its type: the fold below calls add once for
    // each Control, and the pointer is never read through.
    auto add = [&](auto* kind) {
        std::vector<std::remove_pointer_t<decltype(kind)>*> controls;
        root->GetComponentsInChildren(controls);
        for (auto* c : controls)
            if (engine::UIQuery::Inspect(c->gameObject()).hitTestable) out.insert(PathOf(c->gameObject()));
    };
    (add(static_cast<Control*>(nullptr)), ...);
    return out;
}

// The shipped start-up scene on the headless loop, driven by keys through the input queue.
class MenuFocusTest : public ::testing::Test {
protected:
    FakePlatform fakes;
    UIManager* ui = nullptr;

    void SetUp() override {
        // Clears what an earlier test in the same process may have left before the scene is
        // opened.
        Reset();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        // Written before start-up, so that the scene finds the intro already seen when it leads to
        // the main menu.
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        // A fatal failure inside the helper only leaves the helper; the macro stops SetUp as well.
        ASSERT_NO_FATAL_FAILURE(OpenStartupAtMainMenu(ui));
        Settle();
    }
    void TearDown() override {
        Reset();
        engine::Log::SetSink(nullptr);
    }
    static void Reset() { ResetHeadlessGame(); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }
    // Until nothing moves and every element has played its way in.
    void Settle() { Frames(150); }
public:
    // Down and up are both queued before the one frame, so a call costs one frame. The release of
    // shift is queued after that frame: with Shift+Tab the frame sees shift still held, and the
    // keys of a following call queue up behind the release. It is public and static because the
    // screen fixture below calls it without deriving from this class.
    static void Key(KeyCode k, bool shift = false) {
        if (shift) engine::Input::PushKey(engine::InputEventType::KeyDown, KeyCode::LeftShift);
        engine::Input::PushKey(engine::InputEventType::KeyDown, k);
        engine::Input::PushKey(engine::InputEventType::KeyUp, k);
        engine::Application::RunFrame();
        if (shift) engine::Input::PushKey(engine::InputEventType::KeyUp, KeyCode::LeftShift);
    }

protected:
    std::string Focused() const {
        engine::Button* b = ui->focus.focused();
        return b ? PathOf(b->gameObject()) : "none";
    }
    std::set<std::string> PressableButtons() const { return Pressable<engine::Button>(ui); }
};

// Every screen state of the layout check, reached the same way.
class MenuFocusScreenTest : public ScreenStateTest<::testing::TestWithParam<const char*>> {
protected:
    // Takes sliders into account, unlike the helper of the same name above, which asks for a
    // focused button.
    std::string Focused() const {
        engine::Behaviour* c = ui->focus.focusedControl();
        return c ? PathOf(c->gameObject()) : "none";
    }
    // The buttons and the sliders.
    std::set<std::string> PressableButtons() const { return Pressable<engine::Button, engine::Slider>(ui); }
    // While a run is under way (not paused, no popup) its keys are the run's.
    bool RunOwnsTheKeys() const {
        // The cast gives null for a menu of another type, so such screens do not count as a run.
        const auto* ingame = dynamic_cast<const Menu_Ingame*>(ui->GetActiveMenu().menu.get());
        return !ui->IsAnyPopupActive() && ingame && !ingame->paused;
    }
};

// Tab reaches every pressable button of the screen once before it comes round again, the focus
// shows as an outline on the focused button, and Enter presses it as a tap would.
TEST_P(MenuFocusScreenTest, TabReachesAndEnterPressesEveryButton) {
    const std::string name = GetParam();
    const ScreenState* state = nullptr;
    // The parameter is a name, so the state is found by comparing text, not pointers.
    for (const ScreenState& s : kScreenStates)
        if (name == s.name) state = &s;
    ASSERT_NE(state, nullptr);
    Open("en");
    if (HasFatalFailure()) return;
    state->reach(*this);
    if (HasFatalFailure()) return;
    Settle();
    ASSERT_TRUE(ui->IsInputEnabled());
    EXPECT_EQ(Focused(), "none") << "no focus before a focus key";
    if (RunOwnsTheKeys()) {
        MenuFocusTest::Key(KeyCode::Tab);
        MenuFocusTest::Key(KeyCode::Return);
        EXPECT_EQ(Focused(), "none");
        return;
    }
    const std::set<std::string> expected = PressableButtons();
    ASSERT_FALSE(expected.empty());
    MenuFocusTest::Key(KeyCode::Tab);
    std::vector<std::string> visited;
    // The Tab before the loop only shows the focus, so each pass notes the place first and then
    // moves on. With three controls A, B and C the list is A, B, C, A: its ends agree, and once
    // the last is dropped the set proves that each was reached and the size that none came twice.
    for (std::size_t i = 0; i < expected.size() + 1; ++i) {
        ASSERT_NE(ui->focus.focusedControl(), nullptr);
        visited.push_back(Focused());
        engine::GameObject* outline = nullptr;
        for (engine::Transform* c : ui->focus.focusedControl()->transform()->children())
            if (c->gameObject()->name == "KeyboardFocus") outline = c->gameObject();
        ASSERT_NE(outline, nullptr) << Focused();
        EXPECT_TRUE(outline->activeInHierarchy()) << Focused();
        MenuFocusTest::Key(KeyCode::Tab);
    }
    EXPECT_EQ(visited.front(), visited.back()) << "the focus comes round";
    visited.pop_back();
    EXPECT_EQ(std::set<std::string>(visited.begin(), visited.end()), expected);
    EXPECT_EQ(visited.size(), expected.size()) << "each once";

    // Enter presses the focused button; its handlers are swapped for a counter so the screen
    // stays. Right and Left step a focused slider and leave the focus on it.
    for (const std::string& path : visited) {
        // The limit of 50 keys turns a control that cannot be reached again into a failed check
        // instead of an endless loop.
        for (int i = 0; i < 50 && Focused() != path; ++i) MenuFocusTest::Key(KeyCode::Tab);
        ASSERT_EQ(Focused(), path);
        if (engine::Slider* sl = ui->focus.focusedSlider()) {
            // Starting from the minimum leaves room for one step up; a slider already at its
            // maximum would have none.
            sl->SetWithoutNotify(sl->minValue);
            const float start = sl->value();
            MenuFocusTest::Key(KeyCode::RightArrow);
            EXPECT_FLOAT_EQ(sl->value(), start + sl->step) << path;
            MenuFocusTest::Key(KeyCode::GamepadLeft);
            EXPECT_FLOAT_EQ(sl->value(), start) << path;
            EXPECT_EQ(Focused(), path);
            continue;
        }
        engine::Button* b = ui->focus.focused();
        const auto calls = b->onClick.persistentCalls;
        b->onClick.persistentCalls.clear();
        int presses = 0;
        const auto token = b->onClick.AddListener([&presses] { ++presses; });
        MenuFocusTest::Key(KeyCode::Return);
        EXPECT_EQ(presses, 1) << path;
        // The listener refers to the local presses, which ends with this pass, so it has to be
        // removed before then. The saved calls go back so that the button works as before.
        b->onClick.RemoveListener(token);
        b->onClick.persistentCalls = calls;
    }
}

std::vector<const char*> StateNames() {
    std::vector<const char*> out;
    for (const ScreenState& s : kScreenStates) out.push_back(s.name);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuFocusScreenTest, ::testing::ValuesIn(StateNames()),
                         [](const auto& p) { return std::string(p.param); });

TEST_F(MenuFocusTest, KeysMoveBothWaysAndTheFirstOneOnlyShowsTheFocus) {
    Key(KeyCode::Return);
    const std::string first = Focused();
    EXPECT_EQ(first, "UI/Menu_MainMenu/Content/LevelInfo/PlayButton") << "the button nearest the middle";
    EXPECT_EQ(ui->GetActiveMenuID(), "MENU_MAINMENU") << "the key that shows the focus presses nothing";
    const struct {
        KeyCode key;
        bool shift;
        int step; // +1 on, -1 back
    } moves[] = {{KeyCode::Tab, false, 1},         {KeyCode::Tab, true, -1},      {KeyCode::DownArrow, false, 1},
                 {KeyCode::UpArrow, false, -1},    {KeyCode::GamepadDown, false, 1}, {KeyCode::GamepadUp, false, -1}};
    for (const auto& m : moves) {
        const std::vector<engine::Behaviour*> order = ui->focus.Candidates(*ui);
        const auto at = std::find(order.begin(), order.end(), ui->focus.focused()) - order.begin();
        Key(m.key, m.shift);
        const auto n = static_cast<long>(order.size());
        // A remainder in C++ can be negative, hence the added n: from place 0 of 5, a step of -1
        // gives (-1 + 5) % 5 = 4, the last one. The list is fetched anew before each key, so the
        // expected place always starts from the current focus.
        EXPECT_EQ(ui->focus.focused(), order[static_cast<std::size_t>(((at + m.step) % n + n) % n)])
            << engine::KeyCodeName(m.key) << (m.shift ? " with shift" : "");
    }
}

TEST_F(MenuFocusTest, LeftAndRightTurnTheCarouselAndATouchHidesTheFocus) {
    auto* menu = dynamic_cast<Menu_MainMenu*>(ui->GetActiveMenu().menu.get());
    ASSERT_NE(menu, nullptr);
    Key(KeyCode::Tab);
    const std::string focused = Focused();
    const struct {
        KeyCode key;
        int index;
    } turns[] = {{KeyCode::RightArrow, 1}, {KeyCode::GamepadRight, 2}, {KeyCode::LeftArrow, 1}, {KeyCode::GamepadLeft, 0}};
    for (const auto& t : turns) {
        Key(t.key);
        EXPECT_EQ(menu->currentIndex, t.index) << engine::KeyCodeName(t.key);
        EXPECT_EQ(Focused(), focused) << "the carousel keys leave the focus alone";
        Settle();
    }
    // The finger going down is enough to hide the focus; it is lifted afterwards so that no touch
    // stays open.
    engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, {5, 5});
    Frames(1);
    EXPECT_EQ(Focused(), "none");
    engine::Input::PushTouch(engine::InputEventType::TouchUp, 0, {5, 5});
    Frames(1);
}

TEST_F(MenuFocusTest, EnterOnAFocusedPlayStartsTheLevelAndTheRunKeysTakeOver) {
    // The first Return shows the focus on the Play button, the second presses it.
    Key(KeyCode::Return);
    Key(KeyCode::Return);
    // Loading may take many frames, so the in-game menu is awaited for at most 300 of them.
    for (int i = 0; i < 300 && ui->GetActiveMenuID() != "MENU_INGAME"; ++i) Frames(1);
    ASSERT_EQ(ui->GetActiveMenuID(), "MENU_INGAME");
    Key(KeyCode::Tab);
    EXPECT_EQ(Focused(), "none") << "while the run waits for its start the keys are the run's";
    Key(KeyCode::Escape);
    Settle();
    Key(KeyCode::Tab);
    EXPECT_NE(Focused(), "none") << "the pause panel takes the focus";
}

} // namespace
