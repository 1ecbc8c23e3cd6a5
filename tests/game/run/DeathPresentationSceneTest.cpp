/*
 * Plays the shipped start-up scene frame by frame to check what happens around a death: the kill
 * animation, the materials it drives, the checkpoint popup and the return of game time. SetUp
 * installs log and trace listeners, loads the scene, attaches the scripted input, loads the test
 * level and starts the run. Tests then advance with RunFrame or RunUntil until the checkpoint is
 * passed or the run ends, and kill the player directly where a death is wanted at a known moment.
 * Popups are counted from trace events, wiring faults from gathered warnings.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunRig.h"
#include "engine/input/InputScript.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Material.h"
#include "engine/resources/Resources.h"
#include "game/persistence/PlayerStats.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Transform.h"
#include "game/presentation/Glare.h"
#include "game/presentation/ScreenEffects.h"
#include "game/presentation/ShieldEffect.h"
#include "game/run/CheckCheckpointState.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/Popup_Checkpoint.h"
#include "game/ui/UIManager.h"
#include "platform/fake/FakePlatform.h"

using S = GameplayState;

namespace {

// The shipped start-up scene with the test level and every outside kind faked; the run is
// started after a few frames and follows the perfect-run script up to the checkpoint.
class DeathPresentationSceneTest : public ::testing::Test {
protected:
    FakePlatform fakes;
    std::vector<std::string> warnings;
    std::vector<std::string> popupsShown;
    std::unique_ptr<engine::ScriptedInput> input;
    engine::InputScript script;
    LevelManager* lm = nullptr;
    GameplayManager* gp = nullptr;
    // Stays -1 until the checkpoint is passed, so tests ask for >= 0.
    int checkpointFrame = -1;

    void SetUp() override {
        runrig::ResetWorld();
        // Stored before the scene loads, so that start-up finds the intro already seen.
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        // Set before LoadScene, because the wiring tests look for warnings given while the scene
        // loads.
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view text) {
            if (level >= engine::LogLevel::warning) warnings.emplace_back(text);
        });
        engine::Trace::SetListener([this](const nlohmann::json& j) {
            if (j["event"] == "popupShown") popupsShown.push_back(j["name"]);
        });
        runrig::StartLoop();
        ASSERT_TRUE(engine::SceneManager::LoadScene("Startup").IsValid());
        lm = LevelManager::Instance;
        gp = GameplayManager::Instance;
        // A fatal failure here keeps the test body from running, so tests may use these pointers
        // unchecked.
        ASSERT_TRUE(lm && gp && lm->player && UIManager::Instance);
        gp->ReachedCheckpoint.Subscribe([this](float) { checkpointFrame = static_cast<int>(engine::Time::frameCount); });
        std::string text, error;
        ASSERT_TRUE(engine::Resources::ReadFile(std::string(VORLEN_TEST_FIXTURES) + "/levels/LevelTest_perfect.script", text));
        ASSERT_TRUE(engine::InputScript::Parse(text, "perfect", script, error)) << error;
        input = std::make_unique<engine::ScriptedInput>(script);
        input->Attach();
        lm->CheckLoadedLevel("Level_Test");
        // The level is not taken as loaded until some frames have run; its name is checked
        // afterwards.
        for (int i = 0; i < 10; ++i) engine::Application::RunFrame();
        ASSERT_EQ(lm->loadedLevelScene.name(), "Level_Test");
        gp->PlaySelectedLevel();
    }

    void TearDown() override {
        // The input goes while the world still stands. The listeners go last because they write
        // into this fixture, and the reset may still log.
        input.reset();
        runrig::ResetWorld();
        engine::Trace::SetListener(nullptr);
        engine::Log::SetSink(nullptr);
    }

    // Runs frames until `done` holds or `limit` frames have passed; true when it held.
    template <class F>
    bool RunUntil(F done, int limit) {
        for (int i = 0; i < limit; ++i) {
            // Checked before each frame and once more after the last, so a condition that already
            // holds costs no frame and one met by the final frame still counts.
            if (done()) return true;
            engine::Application::RunFrame();
        }
        return done();
    }

    engine::Animator* KillAnimator() const { return lm->killAnimator.get(); }
    int Popups(const std::string& id) const {
        int n = 0;
        for (const auto& p : popupsShown) n += p == id ? 1 : 0;
        return n;
    }
};

TEST_F(DeathPresentationSceneTest, SceneWiresTheKillAnimatorAndTheFourMaterials) {
    // Looks for warnings that name this component, so unrelated ones do not fail the test.
    for (const auto& w : warnings) EXPECT_EQ(w.find("Managers/LevelManager"), std::string::npos) << w;
    ASSERT_NE(KillAnimator(), nullptr);
    // Death sets the time scale to 0; on scaled time the clip would stand still and its event
    // would never come.
    EXPECT_EQ(KillAnimator()->updateMode, engine::AnimatorUpdateMode::UnscaledTime);
    EXPECT_TRUE(KillAnimator()->HasParameter("Active"));
    EXPECT_TRUE(KillAnimator()->HasState(0, "Active"));
    EXPECT_NE(KillAnimator()->gameObject()->GetComponent<CheckCheckpointState>(), nullptr)
        << "the clip's event needs a receiver beside the animator";
    const std::shared_ptr<engine::Material> materials[] = {lm->killMaterial, lm->killLaserMaterial, lm->fadeMaterial,
                                                           lm->fadeLaserMaterial};
    for (const auto& m : materials) ASSERT_NE(m, nullptr);
    // Two names for one material would pass the null checks above, so the pairs are compared too.
    EXPECT_NE(lm->killMaterial, lm->killLaserMaterial);
    EXPECT_NE(lm->fadeMaterial, lm->fadeLaserMaterial);
    // At rest nothing scrolls and faded parts would show fully.
    EXPECT_FLOAT_EQ(lm->killMaterial->GetFloat("_Offset"), 0);
    EXPECT_FLOAT_EQ(lm->fadeLaserMaterial->GetFloat("_Opacity"), 1);
}

TEST_F(DeathPresentationSceneTest, SceneLinksTheGlareTheScreenEffectsAndTheShield) {
    for (const auto& w : warnings)
        for (const char* name : {"Glare", "ScreenEffects", "ShieldEffect", "Menu_Ingame", "LevelManager"})
            EXPECT_EQ(w.find(name), std::string::npos) << w;
    ASSERT_NE(lm->glare.get(), nullptr);
    EXPECT_EQ(lm->glare->targetTransform.get(), lm->playerCamera->transform());

    engine::GameObject* effectsObject = engine::GameObject::Find("ScreenEffects");
    ASSERT_NE(effectsObject, nullptr);
    auto* effects = effectsObject->GetComponent<ScreenEffects>();
    ASSERT_NE(effects, nullptr);
    for (engine::ParticleSystem* ps : {effects->crownItemParticle.get(), effects->diamondItemParticle.get(),
                                       effects->whiteQuickParticle.get(), effects->redSlowParticle.get()}) {
        ASSERT_NE(ps, nullptr);
        EXPECT_FALSE(ps->isPlaying()) << ps->gameObject()->name << " waits for its event";
    }
    // The death flash is the red one and plays at time scale 0.
    gp->FullScreenFlash.Invoke(ScreenEffects::FlashType::redSlow);
    EXPECT_TRUE(effects->redSlowParticle->isPlaying());
    EXPECT_FALSE(effects->whiteQuickParticle->isPlaying());

    Menu_Ingame* menu = nullptr;
    // The menu is found by its type, so the test does not rest on its place in the list.
    for (const auto& m : UIManager::Instance->menus)
        if (auto* ingame = dynamic_cast<Menu_Ingame*>(m.menu.get())) menu = ingame;
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->shieldEffect.get(), nullptr);
    EXPECT_EQ(menu->shieldEffect->aim.get(), lm->playerCamera->transform());
}

TEST_F(DeathPresentationSceneTest, DeathAfterTheCheckpointOffersThePopupOnceAndTheRunGoesOnFromIt) {
    ASSERT_TRUE(RunUntil([&] { return checkpointFrame >= 0; }, 400)) << "the perfect run passes the checkpoint";
    ASSERT_EQ(gp->GetGameplayState(), S::playing);
    lm->player->Die(nullptr);
    ASSERT_EQ(gp->GetGameplayState(), S::died);
    const engine::Vector3 deathPos = lm->player->followRoot->position();

    // The presentation runs on real time while the level stands at time scale 0.
    int frames = 0;
    // Each pass checks the frozen state before running the next frame. The limit of 120 ends the
    // loop if the popup never opens.
    while (Popups("POPUP_CHECKPOINT") == 0 && frames < 120) {
        EXPECT_FLOAT_EQ(engine::Time::timeScale, 0) << "frame " << frames;
        EXPECT_TRUE(KillAnimator()->GetCurrentAnimatorStateInfo(0).IsName("Active"));
        engine::Application::RunFrame();
        ++frames;
    }
    // The clip takes 60 frames, so the event that opens the popup falls in its last ten.
    EXPECT_GE(frames, 50) << "the popup waits for the kill animation";
    EXPECT_LE(frames, 60);
    ASSERT_EQ(UIManager::Instance->GetActivePopupID(), "POPUP_CHECKPOINT");

    // Nothing moves and nothing opens again until the answer.
    for (int i = 0; i < 180; ++i) engine::Application::RunFrame();
    // The wait before this is three times the clip's length, so an event firing again would have
    // been counted.
    EXPECT_EQ(Popups("POPUP_CHECKPOINT"), 1);
    EXPECT_EQ(gp->GetGameplayState(), S::died);
    EXPECT_EQ(lm->player->followRoot->position(), deathPos);

    auto* popup = dynamic_cast<Popup_Checkpoint*>(UIManager::Instance->GetActivePopup().popup.get());
    ASSERT_NE(popup, nullptr);
    popup->OnClickUseCheckpoint();
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
    // The checkpoint's tile is 10 and a tile is 1.5 long, so z is 15.
    EXPECT_FLOAT_EQ(lm->player->followRoot->localPosition.z, 10 * 1.5f) << "back on the checkpoint's tile";
    // Long enough for a second presentation to open the popup, had the reset started one.
    for (int i = 0; i < 120; ++i) engine::Application::RunFrame();
    EXPECT_TRUE(KillAnimator()->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_FLOAT_EQ(lm->killMaterial->GetFloat("_Offset"), 0);
    EXPECT_FLOAT_EQ(lm->fadeMaterial->GetFloat("_Opacity"), 1);
    EXPECT_EQ(Popups("POPUP_CHECKPOINT"), 1) << "the reset does not play the presentation again";
}

TEST_F(DeathPresentationSceneTest, DeathBeforeAnyCheckpointOnlyLetsGameTimeRunAgain) {
    // The straight run meets the obstacle on tile 4.
    input.reset();
    // No checkpoint was passed, so died, dead, gameOver and waiting follow within one state
    // change; the first state seen here is already waiting.
    ASSERT_TRUE(RunUntil([&] { return gp->GetGameplayState() != S::playing; }, 400));
    EXPECT_EQ(gp->GetGameplayState(), S::waiting) << "the run ended at once";
    for (int i = 0; i < 120; ++i) engine::Application::RunFrame();
    EXPECT_EQ(Popups("POPUP_CHECKPOINT"), 0);
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
    EXPECT_FALSE(lm->IsPaused());

    // A late call on a frozen clock only starts the clock again.
    lm->PauseLevel();
    KillAnimator()->gameObject()->GetComponent<CheckCheckpointState>()->CheckState();
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
    EXPECT_FALSE(lm->IsPaused());
    EXPECT_EQ(Popups("POPUP_CHECKPOINT"), 0);
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
}

// The fall after the end portal plays the kill animation too; the run has already ended, so
// its event must not offer the checkpoint passed on the way.
TEST_F(DeathPresentationSceneTest, FallAfterACompletedRunOffersNoCheckpoint) {
    // Both parts are needed: the checkpoint shows that there was one to offer, the state that the
    // run is over.
    ASSERT_TRUE(RunUntil([&] { return checkpointFrame >= 0 && gp->GetGameplayState() != S::playing; }, 1500));
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
    EXPECT_FLOAT_EQ(gp->GetPercentCompleted(), 1);
    for (int i = 0; i < 120; ++i) engine::Application::RunFrame();
    EXPECT_EQ(Popups("POPUP_CHECKPOINT"), 0);
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
}

// Hand-worked clip values: the offset runs 0 -> 2 over the second; the opacity drops 1 -> 0.2
// in its first quarter and stays there. The runtime pushes them into the materials at the
// start of the next frame.
TEST_F(DeathPresentationSceneTest, KillAndFadeMaterialsFollowTheClip) {
    ASSERT_TRUE(RunUntil([&] { return checkpointFrame >= 0; }, 400));
    lm->player->Die(nullptr);
    struct Case {
        int frame;
        float offset, opacity;
    };
    // At 60 frames a second, frame 6 is 0.1 s in: offset 2 * 0.1 = 0.2, opacity 1 - 0.8 * 6 / 15 =
    // 0.68. Frame 90 lies past the end, where the last values are held.
    const Case cases[] = {{6, 0.2f, 0.68f}, {15, 0.5f, 0.2f}, {30, 1.0f, 0.2f}, {60, 2.0f, 0.2f}, {90, 2.0f, 0.2f}};
    int frame = 0;
    for (const Case& c : cases) {
        // Runs one frame more than the number says, so frame 6 is read after seven; the extra one
        // pushes the clip's values into the materials.
        while (frame <= c.frame) {
            engine::Application::RunFrame();
            ++frame;
        }
        EXPECT_NEAR(lm->killMaterial->GetFloat("_Offset"), c.offset, 1e-4f) << "frame " << c.frame;
        EXPECT_NEAR(lm->killLaserMaterial->GetFloat("_Offset"), c.offset, 1e-4f) << "frame " << c.frame;
        EXPECT_NEAR(lm->fadeMaterial->GetFloat("_Opacity"), c.opacity, 1e-4f) << "frame " << c.frame;
        EXPECT_NEAR(lm->fadeLaserMaterial->GetFloat("_Opacity"), c.opacity, 1e-4f) << "frame " << c.frame;
    }
}

} // namespace
