/*
 * Runs TutorialHandler in a small hand-built scene and checks its countdown, its label texts and
 * when its canvas shows. A test adds its texts, calls Begin to start the handler, then places the
 * camera and runs Update, mostly through CameraBefore. The handler also reacts to the state and
 * events of GameplayManager and to Time::timeScale, which the tests change directly. The order
 * matters: texts must be added before Begin, because Start rewrites their ids.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/run/GameplayManager.h"
#include "game/run/TutorialHandler.h"
#include "platform/Platform.h"
#include "platform/fake/FakeLocalization.h"

namespace {

using D = TutorialHandler::Direction;

// A tutorial canvas with texts whose animators and labels are real; the camera is a plain
// transform the test moves along the run.
class TutorialHandlerTest : public ::testing::Test {
protected:
    FakeLocalization localization;
    // The pointers from here on do not own anything; their components belong to objects of the
    // test scene.
    GameplayManager* gp = nullptr;
    TutorialHandler* handler = nullptr;
    engine::Canvas* canvas = nullptr;
    engine::Transform* camera = nullptr;
    engine::Transform* uiCamera = nullptr;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        // Platform keeps a plain pointer to this member, so TearDown clears it before the fixture
        // goes away.
        Platform::localization = &localization;
        // The terms carry the placeholders <TIME> and <DIRECTION>, which the handler fills in. The
        // term for "now" is spelled without an underscore.
        localization.tables["en"] = {{"TUTORIAL_JUMP", "Jump in <TIME>"},
                                     {"TUTORIAL_SWIPE", "<DIRECTION>to dodge"},
                                     {"TUTORIAL_UP", "Swipe up"},
                                     {"TUTORIAL_LEFT", "Swipe left"},
                                     {"TUTORIALNOW", "NOW!"}};
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Level_Tutorial"));
        gp = engine::GameObject::Create("GameplayManager")->AddComponent<GameplayManager>();
        GameplayManager::Instance = gp;
        camera = engine::GameObject::Create("Camera")->transform();
        uiCamera = engine::GameObject::Create("TutorialCamera")->transform();
        canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
        handler = engine::GameObject::Create("Tutorial")->AddComponent<TutorialHandler>();
        handler->tutorialCanvas = canvas;
        handler->tutorialCamera = uiCamera;
    }
    void TearDown() override {
        GameplayManager::Instance = nullptr;
        Platform::localization = nullptr;
        engine::Time::Reset();
        engine::SceneRuntime::Reset();
    }

    // Adds a text at the given tile and returns its index. An index stays good when a later
    // push_back moves the elements of the vector, where a pointer would not.
    std::size_t AddText(const char* term, float tile, D direction, bool countDown) {
        auto* go = engine::GameObject::Create("Text");
        // A tile is 1.5 units long, so tile 20 lies at z 30. CameraBefore uses the same factor.
        go->transform()->localPosition = {0, 2, tile * 1.5f};
        auto* label = go->AddComponent<engine::Text>();
        auto* animGo = engine::GameObject::Create("TextAnimator");
        // The object stays inactive until its Animator has a controller, so that activation finds
        // the controller already set.
        animGo->SetActive(false);
        auto* anim = animGo->AddComponent<engine::Animator>();
        std::string error;
        // The smallest controller that will do: one state and the bool "Active", which the tests
        // read back to see whether the text is shown.
        anim->runtimeAnimatorController = engine::AnimatorController::FromJsonText(
            R"({"parameters": [{"name": "Active", "type": "bool"}],
                "layers": [{"name": "Base", "defaultState": "Hidden", "states": [{"name": "Hidden"}]}]})",
            "text", &error);
        // An ASSERT would not compile here, since it returns without a value and this method
        // returns an index.
        EXPECT_TRUE(anim->runtimeAnimatorController) << error;
        animGo->SetActive(true);
        TutorialHandler::TutorialText t;
        t.label = label;
        t.tutorialAnimator = anim;
        t.textTransform = go->transform();
        t.direction = direction;
        t.countDown = countDown;
        t.id = term;
        handler->texts.push_back(t);
        return handler->texts.size() - 1;
    }
    TutorialHandler::TutorialText& Text(std::size_t i) { return handler->texts[i]; }
    // To be called after the last AddText. The camera is set after Start, so Update follows the
    // test's transform whatever Start put there.
    void Begin() {
        handler->Start();
        handler->playerCamera = camera;
    }
    // Puts the camera `tiles` before the first text and runs one frame of the tutorial.
    void CameraBefore(float textTile, float tiles) {
        // For a text at tile 20 and 8 tiles to go, the camera stands at z 18, 12 units before the
        // text at z 30.
        camera->localPosition = {0, 3, (textTile - tiles) * 1.5f};
        handler->Update();
    }
};

// One frame of the approach: the distance in tiles, whether "Active" is set afterwards, and the
// label then.
struct CountStep {
    float tilesAhead;
    bool visible;
    const char* label;
};

// The camera approaches a counting text; each row is the next frame's distance. Halves of a
// tile round to the even neighbour.
TEST_F(TutorialHandlerTest, CountsTheTilesDownToTheMove) {
    // The count is the rounded distance less 3. So 7.6 rounds to 8 and gives 5, 6.5 and 5.5 both
    // round to 6 and give 3, and 4.5 rounds to 4 and gives 1. At 3.4 the count is 0: the label
    // changes to the "now" word and "Active" goes off in the same frame. Before 8 tiles the label
    // stays empty.
    const CountStep steps[] = {
        {10, false, ""},         {9, false, ""},          {8, true, "Jump in 5"},  {7.6f, true, "Jump in 5"},
        {7, true, "Jump in 4"},  {6.5f, true, "Jump in 3"}, {5.5f, true, "Jump in 3"}, {5, true, "Jump in 2"},
        {4.5f, true, "Jump in 1"}, {4, true, "Jump in 1"}, {3.4f, false, "Jump in NOW!"}, {2, false, "Jump in NOW!"},
        {-5, false, "Jump in NOW!"},
    };
    const std::size_t textIndex = AddText("TUTORIAL_JUMP", 20, D::none, true);
    Begin();
    for (const CountStep& s : steps) {
        CameraBefore(20, s.tilesAhead);
        EXPECT_EQ(Text(textIndex).tutorialAnimator->GetBool("Active"), s.visible) << s.tilesAhead << " tiles ahead";
        EXPECT_EQ(Text(textIndex).label->text, s.label) << s.tilesAhead << " tiles ahead";
    }
    // The tutorial's own camera is carried along the run with the player's camera.
    EXPECT_EQ(uiCamera->position().z, camera->position().z);
}

// At 6 tiles the index still moves to 3 and the text is shown, but the label is left as authored.
TEST_F(TutorialHandlerTest, ATextWithoutCountingKeepsItsLabel) {
    const std::size_t textIndex = AddText("TUTORIAL_JUMP", 20, D::none, false);
    Text(textIndex).label->text = "authored";
    Begin();
    CameraBefore(20, 6);
    EXPECT_TRUE(Text(textIndex).tutorialAnimator->GetBool("Active"));
    EXPECT_EQ(Text(textIndex).label->text, "authored");
    EXPECT_EQ(Text(textIndex).countDownIndex, 3);
}

// Start replaces <DIRECTION> inside the id, so the id then holds finished text instead of a term.
// The icon and the word end in a line break. Direction none leaves the placeholder as it is.
TEST_F(TutorialHandlerTest, DirectionsBecomeIconAndWord) {
    const std::size_t upIndex = AddText("TUTORIAL_SWIPE", 20, D::up, false);
    const std::size_t leftIndex = AddText("TUTORIAL_SWIPE", 30, D::left, false);
    const std::size_t noneIndex = AddText("TUTORIAL_SWIPE", 40, D::none, false);
    Begin();
    EXPECT_EQ(Text(upIndex).id, "<sprite name=up> Swipe up\nto dodge");
    EXPECT_EQ(Text(leftIndex).id, "<sprite name=left> Swipe left\nto dodge");
    EXPECT_EQ(Text(noneIndex).id, "<DIRECTION>to dodge");
    EXPECT_EQ(handler->now, "NOW!");
}

TEST_F(TutorialHandlerTest, PauseDeathAndRestartSwitchTheCanvas) {
    const std::size_t textIndex = AddText("TUTORIAL_JUMP", 20, D::none, true);
    Begin();
    // The canvas comes back after the pause only in this state, so it has to be set before the
    // checks below.
    gp->currentState = GameplayState::playing;
    CameraBefore(20, 6);
    EXPECT_TRUE(canvas->enabled());
    engine::Time::timeScale = 0;
    handler->Update();
    EXPECT_FALSE(canvas->enabled());
    engine::Time::timeScale = 1;
    handler->Update();
    EXPECT_TRUE(canvas->enabled());

    // The canvas reacts to the events themselves; no Update runs between the call and the check.
    gp->PlayerDied.Invoke();
    EXPECT_FALSE(canvas->enabled());
    gp->RestartLevel.Invoke();
    EXPECT_TRUE(canvas->enabled());
    EXPECT_FALSE(Text(textIndex).tutorialAnimator->GetBool("Active"));
    // A restart keeps the last count; the label follows the next change.
    EXPECT_EQ(Text(textIndex).countDownIndex, 3);
    // Eight tiles give count 5, which differs from the kept 3, so the label is written again.
    CameraBefore(20, 8);
    EXPECT_EQ(Text(textIndex).label->text, "Jump in 5");

    // The manager outlives the handler here. A subscription left behind would call into a
    // destroyed object at the next death or restart.
    engine::Object::DestroyImmediate(handler);
    EXPECT_FALSE(gp->PlayerDied.HasSubscribers());
    EXPECT_FALSE(gp->RestartLevel.HasSubscribers());
}

// Outside a run (waiting), a resumed time scale does not bring the canvas back by itself.
TEST_F(TutorialHandlerTest, TheCanvasReturnsOnlyWhilePlaying) {
    AddText("TUTORIAL_JUMP", 20, D::none, true);
    Begin();
    // Switched off by hand, to see whether Update alone switches it on again: first outside a run,
    // then in one.
    canvas->SetEnabled(false);
    handler->Update();
    EXPECT_FALSE(canvas->enabled());
    gp->currentState = GameplayState::playing;
    handler->Update();
    EXPECT_TRUE(canvas->enabled());
}

} // namespace
