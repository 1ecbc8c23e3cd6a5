/*
 * Checks what the player sees of a run. The pose rule is tested first as a plain table, as PoseFor
 * takes only values and needs no scene. The other tests open the start-up scene and step whole
 * frames, because the animators need time to change state and cross-fade. The run test follows one
 * fixed path: load the level, play, die on the obstacle, restart; each stage relies on the one
 * before.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Transform.h"
#include "game/persistence/PlayerStats.h"
#include "engine/render/Material.h"
#include "engine/resources/Resources.h"
#include "game/frame/GameManager.h"
#include "game/presentation/Glare.h"
#include "game/presentation/RunnerBody.h"
#include "game/presentation/ScreenEffects.h"
#include "game/run/RunRig.h"
#include "game/run/SpeedUpOnInput.h"
#include "game/presentation/StartupSceneTest.h"

using S = GameplayState;

namespace {

// The rows fix the order in which the rules win. Without a level nothing is shown, a dead rig
// hides any move timers, a pause stops playing and moving, and a jump beats a glide.
TEST(RunnerBodyPose, FollowsTheRunStateTheMoveTimersAndTheRigsDeath) {
    using P = RunnerBody::Pose;
    // Fields not named in an expected pose keep their defaults, so a row also fails when the rule
    // sets something extra.
    const struct {
        const char* name;
        bool level;
        S state;
        bool paused;
        float jump, slide;
        bool dead;
        P pose;
    } rows[] = {
        {"main menu: no level, no runner", false, S::waiting, false, 0, 0, false, {}},
        {"the intro has no runner", false, S::intro, false, 0, 0, false, {}},
        {"waiting at the start", true, S::waiting, false, 0, 0, false, {.shown = true}},
        {"running", true, S::playing, false, 0, 0, false, {.shown = true, .playing = true}},
        {"paused", true, S::playing, true, 0.3f, 0, false, {.shown = true}},
        {"jumping", true, S::playing, false, 0.3f, 0, false, {.shown = true, .playing = true, .jumping = true}},
        {"gliding", true, S::playing, false, 0, 0.3f, false, {.shown = true, .playing = true, .gliding = true}},
        {"a jump shows over a glide", true, S::playing, false, 0.3f, 0.3f, false,
         {.shown = true, .playing = true, .jumping = true}},
        {"dying, timers left over", true, S::died, true, 0.3f, 0, true, {.shown = true, .dead = true}},
        {"dead behind the end screen", true, S::waiting, false, 0, 0, true, {.shown = true, .dead = true}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RunnerBody::PoseFor(r.level, r.state, r.paused, r.jump, r.slide, r.dead), r.pose) << r.name;
}

// The shipped start-up scene: the runner's body, the camera rig's animator, the fade, the
// ambient motes and the screen effects are wired to the rig and act on a run of the test level.
class RunnerRigSceneTest : public StartupSceneTest {
protected:
    // These point into the scene that SetUp opens, so they are looked up anew for each test and
    // never freed here.
    Player* player = nullptr;
    engine::Animator* body = nullptr;

    void SetUp() override {
        // Stops SetUp if the scene failed to open, because the lines below follow pointers into
        // it.
        ASSERT_NO_FATAL_FAILURE(OpenStartup([] {
            // Moves the particles on after each update. Both times are passed, so effects on
            // unscaled time keep moving while a death pauses the game.
            engine::Application::AddPostUpdateHook(
                [] { engine::ParticleSystem::UpdateAll(engine::Time::deltaTime, engine::Time::unscaledDeltaTime); });
        }));
        player = lm->player.get();
        // The body is looked up by name below the player's node, so renaming that object in the
        // scene breaks this fixture.
        engine::Transform* b = player->playerNode->Find("Body");
        ASSERT_NE(b, nullptr);
        auto* rb = b->gameObject()->GetComponent<RunnerBody>();
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->player.get(), player);
        body = rb->animator.get();
        ASSERT_NE(body, nullptr);
        // A few frames let the components and animators reach their first states before a test
        // looks at them.
        Frames(5);
    }
    static bool In(engine::Animator* a, const char* state) { return a->GetCurrentAnimatorStateInfo(0).IsName(state); }
    engine::Animator* CameraRig() const { return player->cameraOffsetAnimator.get(); }
};

TEST_F(RunnerRigSceneTest, TheRigIsWiredAndTheScreenEffectsSitInFrontOfTheCamera) {
    // Each collected warning becomes a failure of its own, and the test goes on, so one run lists
    // them all.
    for (const auto& w : warnings) ADD_FAILURE() << w;
    ASSERT_NE(CameraRig(), nullptr);
    EXPECT_EQ(CameraRig()->transform(), player->cameraNode.get()) << "the intro flies the camera-offset object";
    ASSERT_NE(player->fadeAnimator.get(), nullptr);
    ASSERT_EQ(player->levelParticles.size(), 1u);
    ASSERT_NE(player->levelParticles[0].get(), nullptr);
    // The component must sit on the camera node's own object and speed up the same animator that
    // the rig uses.
    auto* speedUp = player->cameraNode->gameObject()->GetComponent<SpeedUpOnInput>();
    ASSERT_NE(speedUp, nullptr);
    EXPECT_EQ(speedUp->speedUpAnimator.get(), CameraRig());
    EXPECT_NE(speedUp->menuAnimation.get(), nullptr);
    EXPECT_TRUE(In(body, "Hidden")) << "no runner on the main menu";
    EXPECT_TRUE(In(CameraRig(), "Main Menu"));

    engine::Transform* cam = lm->playerCamera->transform();
    std::vector<ScreenEffects*> effects;
    cam->gameObject()->GetComponentsInChildren(effects, true);
    ASSERT_EQ(effects.size(), 1u);
    for (engine::ParticleSystem* ps : {effects[0]->crownItemParticle.get(), effects[0]->diamondItemParticle.get(),
                                       effects[0]->whiteQuickParticle.get(), effects[0]->redSlowParticle.get()}) {
        ASSERT_NE(ps, nullptr);
        // Splits the offset from the camera into a part along its view, ahead, and the rest, which
        // is the sideways distance.
        const engine::Vector3 d = ps->transform()->position() - cam->position();
        const float ahead = engine::Vector3::Dot(d, cam->forward());
        EXPECT_GT(ahead, lm->playerCamera->nearClipPlane) << ps->gameObject()->name;
        // A sideways distance below the distance ahead keeps the effect within 45 degrees of the
        // view axis. At 2 ahead, 1 to the side passes and 2.5 fails.
        EXPECT_LT(engine::Vector3::Distance(d, cam->forward() * ahead), ahead) << ps->gameObject()->name << " is in view";
        EXPECT_TRUE(ps->main.useUnscaledTime) << "a death pauses the game";
    }
}

// The test level's straight run meets its obstacle on tile 4.
TEST_F(RunnerRigSceneTest, TheBodyAndTheCameraRunDieAndComeBackOnARestart) {
    lm->CheckLoadedLevel("Level_Test");
    // Loading takes several frames. The ASSERT after it stops the test if the level isn't there,
    // as nothing below would make sense.
    Frames(10);
    ASSERT_EQ(lm->loadedLevelScene.name(), "Level_Test");
    Frames(2);
    EXPECT_TRUE(In(body, "Idle")) << "the runner waits at the start";
    gp->PlaySelectedLevel();
    Frames(20); // past the cross-fades
    EXPECT_TRUE(In(body, "Running"));
    EXPECT_TRUE(In(CameraRig(), "Playing"));
    EXPECT_TRUE(player->levelParticles[0]->isEmitting());

    // Runs until the state leaves playing, which the obstacle brings about, and fails if that
    // hasn't happened within the limit of 400.
    ASSERT_TRUE(RunUntil([&] { return gp->GetGameplayState() != S::playing; }, 400));
    // Time for the animators to finish their cross-fades into the death states.
    Frames(20);
    EXPECT_TRUE(In(body, "Dying"));
    EXPECT_TRUE(In(CameraRig(), "Death"));
    // The ambient motes belong to the running game only, so they must stop with the death.
    EXPECT_FALSE(player->levelParticles[0]->isEmitting());
    auto* effects = lm->playerCamera->GetComponentInChildren<ScreenEffects>();
    ASSERT_NE(effects, nullptr);
    EXPECT_GT(effects->redSlowParticle->particleCount(), 0) << "the red flash shows on the paused death";

    // Restarts from the death without loading the level again, so each animator has to find its
    // own way back from its death state.
    gp->SetState(S::restart);
    Frames(20);
    EXPECT_TRUE(In(body, "Idle"));
    EXPECT_TRUE(In(CameraRig(), "Main Menu"));
    // The camera's animator can move this node, so the name of its state is not enough: the node
    // must also be back at its resting offset.
    EXPECT_NEAR(engine::Vector3::Distance(player->cameraNode->localPosition, player->cameraOffset), 0, 1e-4f);
}

// Each step down in quality takes something away: the motes below high... medium keeps the glare,
// low drops it and gives the lit materials their cheap shader; back at high everything returns.
TEST_F(RunnerRigSceneTest, QualityStepsSwitchTheGlareTheMotesAndTheCheapShaders) {
    GameManager* gm = GameManager::Instance;
    ASSERT_NE(gm, nullptr);
    engine::GameObject* glare = lm->glare->gameObject();
    engine::GameObject* motes = player->levelParticles[0]->gameObject();
    // The quality switch edits the material itself, so this must be the same shared object that
    // the game uses, or the shader check would see no change.
    auto tile = engine::Resources::Load<engine::Material>("materials/LevelObject_Tile");
    ASSERT_NE(tile, nullptr);
    // Medium expects the same as high here; only low turns off the glare and the motes and swaps
    // the shader. The last row repeats the first to prove that a step up from low restores
    // everything.
    const struct {
        GameManager::QualitySetting quality;
        bool glare, motes;
        const char* tileShader;
    } rows[] = {
        {GameManager::QualitySetting::high, true, true, "Vorlen/WorldShader"},
        {GameManager::QualitySetting::medium, true, true, "Vorlen/WorldShader"},
        {GameManager::QualitySetting::low, false, false, "Vorlen/WorldShader_Cheap"},
        {GameManager::QualitySetting::high, true, true, "Vorlen/WorldShader"},
    };
    for (const auto& r : rows) {
        gm->SetQualitySetting(r.quality);
        Frames(2);
        const int q = static_cast<int>(r.quality);
        // activeSelf reads the object's own flag, so the quality step must switch this very object
        // and not merely a parent.
        EXPECT_EQ(glare->activeSelf(), r.glare) << q;
        EXPECT_EQ(motes->activeSelf(), r.motes) << q;
        EXPECT_EQ(tile->shader(), r.tileShader) << q;
    }
}

} // namespace
