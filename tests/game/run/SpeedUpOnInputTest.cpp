/*
 * Checks that a tap during the death animation plays it at triple speed and brings the delayed
 * menu in once it ends, and that a restart or a move to a checkpoint undoes this. SetUp builds the
 * death object and the menu from small inline controllers, runs one frame and then stops scaled
 * time. The death animator goes on in real time, while the menu's delay stands still, so the menu
 * can come in only if SpeedUpOnInput forces it.
 */
#include <string>

#include <gtest/gtest.h>

#include "RunRig.h"
#include "game/run/SpeedUpOnInput.h"
#include "game/ui/MenuAnimation.h"

namespace {

// A death animator (trigger "Die" plays the one-second state "Death") on real time, and a
// menu element waiting out a move-in delay that, at time scale 0, never runs down by itself.
const char* kDeathController = R"({
  "parameters": [{"name": "Die", "type": "trigger"}],
  "clips": [{"name": "Idle", "length": 1, "loop": true, "curves": []},
            {"name": "Death", "length": 1, "curves": []}],
  "layers": [{"name": "Base", "defaultState": "Idle",
              "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Death", "clip": "Death"}],
              "transitions": [{"from": "Idle", "to": "Death",
                               "conditions": [{"parameter": "Die", "mode": "If"}], "duration": 0}]}]})";
// The Active flag drives no transition here; the test only reads back whether MenuAnimation has
// set it.
const char* kMenuController = R"({
  "parameters": [{"name": "Active", "type": "bool"}],
  "clips": [{"name": "Waiting", "length": 0.1, "curves": []}],
  "layers": [{"name": "Base", "defaultState": "Waiting", "states": [{"name": "Waiting", "clip": "Waiting"}]}]})";

// With none the same frames pass without input, so the cases stay comparable.
enum class Press { none, mouse, touch };

struct Case {
    const char* name;
    bool dying;   // the death state plays
    Press press;
    float speed;  // the animator's speed afterwards
    bool forced;  // the menu element came in at once
};

// The plain TEST_F at the end shares this fixture and has no parameter, so SetUp must not call
// GetParam.
class SpeedUpOnInputTest : public ::testing::TestWithParam<Case> {
protected:
    GameplayManager* gp = nullptr;
    engine::Animator* death = nullptr;
    MenuAnimation* menu = nullptr;
    SpeedUpOnInput* speedUp = nullptr;

    void SetUp() override {
        runrig::ResetWorld();
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        runrig::StartLoop();
        engine::Scene scene = engine::SceneManager::CreateScene("Startup");
        engine::SceneManager::SetActiveScene(scene);
        gp = engine::GameObject::Create("Managers", scene)->AddComponent<GameplayManager>();
        // This scene has no LogicSystem, so Instance is filled in by hand, before the components
        // under test are added.
        GameplayManager::Instance = gp;

        engine::GameObject* menuObject = engine::GameObject::Create("Menu", scene);
        auto* menuAnimator = menuObject->AddComponent<engine::Animator>();
        menuAnimator->runtimeAnimatorController = engine::AnimatorController::FromJsonText(kMenuController, "menu");
        menu = menuObject->AddComponent<MenuAnimation>();
        menu->myAnimator = menuAnimator;

        engine::GameObject* deathObject = engine::GameObject::Create("Death", scene);
        death = deathObject->AddComponent<engine::Animator>();
        death->runtimeAnimatorController = engine::AnimatorController::FromJsonText(kDeathController, "death");
        death->updateMode = engine::AnimatorUpdateMode::UnscaledTime;
        speedUp = deathObject->AddComponent<SpeedUpOnInput>();
        speedUp->speedUpAnimator = death;
        speedUp->menuAnimation = menu;
        // Stops here if either controller text failed to load, before a test could misread a
        // missing animation.
        ASSERT_TRUE(death->runtimeAnimatorController && menuAnimator->runtimeAnimatorController);
        // The new components get one frame before the time scale drops to 0.
        engine::Application::RunFrame();
        engine::Time::timeScale = 0; // as after a death
    }

    void TearDown() override {
        runrig::ResetWorld();
        engine::Log::SetSink(nullptr);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }

    // Presses and releases the pointer over two frames.
    void Tap(Press press) {
        const engine::Vector2 at{300, 400};
        if (press == Press::mouse) engine::Input::PushMouse(engine::InputEventType::MouseDown, 0, at);
        if (press == Press::touch) engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, at);
        Frames(1);
        if (press == Press::mouse) engine::Input::PushMouse(engine::InputEventType::MouseUp, 0, at);
        if (press == Press::touch) engine::Input::PushTouch(engine::InputEventType::TouchUp, 0, at);
        Frames(1);
    }
};

TEST_P(SpeedUpOnInputTest, TapDuringTheDeathSpeedsItUpAndBringsTheMenuInWhenItEnds) {
    const Case& c = GetParam();
    menu->moveInDelay = 0.5f;
    menu->PlayAnimation(MenuAnimation::moveState::MoveIn);
    ASSERT_GT(menu->moveInTimer, 0);
    // Two frames are enough to take the trigger and enter Death; without it the animator must
    // still be in Idle.
    if (c.dying) death->SetTrigger("Die");
    Frames(2);
    ASSERT_EQ(death->GetCurrentAnimatorStateInfo(0).IsName("Death"), c.dying);
    Tap(c.press);
    EXPECT_FLOAT_EQ(death->speed, c.speed) << c.name;
    // Both are needed: a tap outside the death does nothing, and neither does a death without a
    // tap.
    EXPECT_EQ(speedUp->forceSpeedUp, c.press != Press::none && c.dying) << c.name;
    // At speed 3 the rest of the second-long state takes well under 20 frames.
    Frames(20);
    // Twenty frames at speed 3 play 20 * 3 / 60 = 1 second, the length of the whole state. At
    // speed 1 they cover a third of it, so without a tap the death is still playing and the menu
    // still waits.
    if (c.dying && c.speed == 3) {
        EXPECT_GE(death->GetCurrentAnimatorStateInfo(0).normalizedTime, 1) << c.name;
    }
    EXPECT_EQ(menu->moveInTimer == 0, c.forced) << c.name;
    EXPECT_EQ(menu->myAnimator->GetBool("Active"), c.forced) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeedUpOnInputTest,
                         ::testing::Values(Case{"mouse", true, Press::mouse, 3, true},
                                           Case{"touch", true, Press::touch, 3, true},
                                           Case{"no tap", true, Press::none, 1, false},
                                           Case{"tap outside the death", false, Press::mouse, 1, false}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "no tap" becomes "no_tap".
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST_F(SpeedUpOnInputTest, RestartAndTheMoveToACheckpointPutTheSpeedBack) {
    // Either event has to undo the speed-up by itself, so each gets a full round of death and tap.
    for (engine::Event<>* e : {&gp->RestartLevel, &gp->MoveToCheckpoint}) {
        death->SetTrigger("Die");
        Frames(2);
        Tap(Press::mouse);
        ASSERT_FLOAT_EQ(death->speed, 3);
        ASSERT_TRUE(speedUp->forceSpeedUp);
        // The effect is checked with no frame in between, so the reset must happen inside the
        // event call.
        e->Invoke();
        EXPECT_FLOAT_EQ(death->speed, 1);
        EXPECT_FALSE(speedUp->forceSpeedUp);
        // The controller has no transition out of Death. Without this step the next round's
        // trigger would find no Idle state to leave.
        death->Play("Idle");
        Frames(1);
    }
}

} // namespace
