/*
 * Runs the loaded start-up scene frame by frame and checks how the shield and the sun's glare look
 * and move. SetUp opens the scene through the base fixture and finds the in-game menu, its shield
 * effect and the level manager's glare, stopping early if one is missing. Tests then act through
 * the menu, the run or a wall placed in the scene, advance whole frames, and read animator states,
 * scales and material alphas. Since animation takes effect as frames pass, the number of frames
 * between an action and its check is part of each test.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Transform.h"
#include "game/persistence/PlayerStats.h"
#include "game/presentation/Glare.h"
#include "game/presentation/ShieldEffect.h"
#include "game/run/RunRig.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/UIManager.h"
#include "game/presentation/StartupSceneTest.h"

using S = GameplayState;

namespace {

// The shipped start-up scene on a portrait phone screen, every outside kind faked.
class StartupEffectsSceneTest : public StartupSceneTest {
protected:
    Menu_Ingame* menu = nullptr;
    ShieldEffect* shield = nullptr;
    Glare* glare = nullptr;

    void SetUp() override {
        // An ASSERT inside OpenStartup only leaves that function; the wrapper makes SetUp stop
        // too, before it uses managers that were not loaded.
        ASSERT_NO_FATAL_FAILURE(OpenStartup());
        ASSERT_NE(UIManager::Instance, nullptr);
        // The menus are held under a base type, so the cast picks out the in-game one; `menu`
        // stays null when none matches, which the next assertion reports.
        for (const auto& m : UIManager::Instance->menus)
            if (auto* ingame = dynamic_cast<Menu_Ingame*>(m.menu.get())) menu = ingame;
        ASSERT_NE(menu, nullptr);
        shield = menu->shieldEffect.get();
        ASSERT_NE(shield, nullptr) << "the in-game menu switches the shield on";
        glare = lm->glare.get();
        ASSERT_NE(glare, nullptr);
        Frames(5);
    }

    engine::Transform* Camera() const { return lm->playerCamera->transform(); }
    engine::Transform* Dome() const { return shield->transform()->Find("Dome"); }
    // Asks about layer 0 of the shield's animator. The answer changes only as frames run, so a
    // state is checked after Frames, not straight after the call that causes it.
    bool ShieldIn(const char* state) const {
        return shield->shieldAnimator->GetCurrentAnimatorStateInfo(0).IsName(state);
    }
    // A missing part gives -1, which no check accepts: it is neither above 0.3 nor equal to 0 or
    // 1, so the test fails instead of following a null pointer.
    float GlareAlpha(const char* part) const {
        engine::Transform* t = glare->transform()->Find(part);
        return t ? t->gameObject()->GetComponent<engine::MeshRenderer>()->GetEffectiveColor("_Color").a : -1;
    }
};

TEST_F(StartupEffectsSceneTest, EveryHexagonUnderTheShieldIsListedAndSharesOneMaterial) {
    for (const auto& w : warnings)
        for (const char* name : {"ShieldEffect", "Glare", "Menu_Ingame"}) EXPECT_EQ(w.find(name), std::string::npos) << w;

    std::vector<engine::MeshRenderer*> renderers;
    shield->gameObject()->GetComponentsInChildren(renderers, true);
    ASSERT_GE(renderers.size(), 20u);
    // This must be a copy, since the list itself is cleared and rebuilt by SetupShield; a
    // reference would compare the new list with itself.
    const std::vector<ShieldEffect::Hexagon> authored = shield->hexagons;
    shield->hexagons.clear();
    shield->SetupShield();
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(authored.size(), shield->hexagons.size()) << "the records are what the set-up step makes";
    for (std::size_t i = 0; i < authored.size(); ++i) {
        EXPECT_EQ(authored[i].hexagonMesh.get(), shield->hexagons[i].hexagonMesh.get()) << i;
        EXPECT_EQ(authored[i].hexagonTransform.get(), shield->hexagons[i].hexagonTransform.get()) << i;
    }

    ASSERT_NE(shield->hexagonMaterial, nullptr);
    EXPECT_EQ(shield->hexagonMaterial->name, "ShieldHexagon");
    for (engine::MeshRenderer* r : renderers) {
        // Compares the material's address, not its look: with one shared object, a single change
        // of its colour reaches every hexagon.
        EXPECT_EQ(r->sharedMaterial(), shield->hexagonMaterial) << r->gameObject()->name;
        auto* filter = r->gameObject()->GetComponent<engine::MeshFilter>();
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(filter->mesh(), nullptr);
        EXPECT_EQ(filter->mesh()->name, "ShieldHexagon");
        EXPECT_TRUE(filter->mesh()->IsValid());
    }
    const engine::Color authoredColor = shield->hexagonMaterial->GetColor("_Color");
    EXPECT_FLOAT_EQ(shield->startColor.r, authoredColor.r);
    EXPECT_FLOAT_EQ(shield->startColor.b, authoredColor.b);

    // Off, the dome is folded away and the animator waits.
    ASSERT_NE(shield->shieldAnimator.get(), nullptr);
    EXPECT_TRUE(ShieldIn("Hidden"));
    EXPECT_FLOAT_EQ(Dome()->localScale.y, 0);
}

// The dome's scale undoes the shield's own on a 9:16 screen, so every hexagon sits 3 units from
// the camera, faces away from it and follows the alpha the animator sets one frame later.
TEST_F(StartupEffectsSceneTest, SwitchedOnTheHexagonsTakeTheAlphaAndFaceAwayFromTheCamera) {
    EXPECT_NEAR(shield->transform()->localScale.x, 93, 0.01f);
    menu->OnClickShield();
    EXPECT_TRUE(shield->shieldActive);
    // Holds the alpha from the end of the previous frame. Each pass runs a frame, expects the
    // material to show that older value, and only then stores the new one; reading it after
    // RunFrame would compare against a value the material has not yet received.
    float previousAlpha = shield->alpha;
    float highest = 0;
    for (int frame = 0; frame < 150; ++frame) {
        engine::Application::RunFrame();
        EXPECT_FLOAT_EQ(shield->hexagonMaterial->GetColor("_Color").a, previousAlpha) << "frame " << frame;
        previousAlpha = shield->alpha;
        if (shield->alpha > highest) highest = shield->alpha;
    }
    EXPECT_TRUE(ShieldIn("Active"));
    // The peak over all 150 frames is checked apart from the last value, because the alpha does
    // not have to end on its peak: once active it may lie anywhere from 0.3 to 0.45.
    EXPECT_NEAR(highest, 0.45f, 1e-3f) << "faded in to its full strength";
    EXPECT_GE(shield->alpha, 0.3f);
    EXPECT_LE(shield->alpha, 0.45f);

    const engine::Vector3 eye = Camera()->position();
    for (const auto& h : shield->hexagons) {
        engine::Transform* t = h.hexagonTransform.get();
        ASSERT_NE(t, nullptr);
        const engine::Vector3 away = t->position() - eye;
        EXPECT_NEAR(away.magnitude(), 3, 0.01f) << t->gameObject()->name;
        // For two unit vectors a dot product above 0.9999 means an angle below about 0.8 degrees.
        EXPECT_GT(engine::Vector3::Dot(t->forward(), away.normalized()), 0.9999f) << t->gameObject()->name;
        EXPECT_EQ(t->localScale, Camera()->localScale);
    }
}

// The straight run meets the obstacle on tile 4: the shield takes the hit, shatters and folds
// away while the run goes on.
TEST_F(StartupEffectsSceneTest, TheShieldShattersWhenTheRunSpendsItAndTheRunGoesOn) {
    lm->CheckLoadedLevel("Level_Test");
    Frames(10);
    ASSERT_EQ(lm->loadedLevelScene.name(), "Level_Test");
    menu->OnClickShield();
    ASSERT_TRUE(gp->IsShieldActive());
    // The shield has to reach Active before the run starts, so that the break begins from a fully
    // shown dome.
    Frames(30);
    ASSERT_TRUE(ShieldIn("Active"));
    gp->PlaySelectedLevel();
    // Also stops when the run leaves the playing state, so a crash without a shield ends the wait
    // at once and the next assertion reports it, instead of using up all 400 frames.
    ASSERT_TRUE(RunUntil([&] { return gp->GetShieldsCurrentlySpent() == 1 || gp->GetGameplayState() != S::playing; }, 400));
    ASSERT_EQ(gp->GetShieldsCurrentlySpent(), 1);
    EXPECT_FALSE(shield->shieldActive);
    EXPECT_FALSE(shield->shieldAnimator->GetBool("Active"));
    // Read before another frame runs: the shield is already marked as spent, but the dome still
    // has its resting scale of 0.0025, the base for the burst check below.
    const float restScale = Dome()->localScale.y;
    EXPECT_NEAR(restScale, 0.0025f, 1e-6f);

    Frames(1);
    EXPECT_TRUE(ShieldIn("Break"));
    // Counted from the hit, the checks fall after frames 1, 13 and 33: the break has begun, the
    // dome has grown past 0.003, and it has folded away.
    Frames(12);
    EXPECT_TRUE(ShieldIn("Break"));
    EXPECT_GT(Dome()->localScale.y, restScale * 1.2f) << "the dome bursts outward";
    Frames(20);
    EXPECT_TRUE(ShieldIn("Hidden"));
    EXPECT_FLOAT_EQ(Dome()->localScale.y, 0);
    EXPECT_EQ(gp->GetGameplayState(), S::playing);
    EXPECT_FALSE(gp->IsShieldActive());
}

TEST_F(StartupEffectsSceneTest, AShieldSwitchedOffByTheMenuFoldsAwayWithoutAShatter) {
    menu->OnClickShield();
    Frames(30);
    ASSERT_TRUE(ShieldIn("Active"));
    // Switches off without a call to BreakShield, so the animator must go to Hidden directly; two
    // frames are enough for that.
    shield->DectivateShield();
    shield->Refresh();
    Frames(2);
    EXPECT_TRUE(ShieldIn("Hidden"));
    EXPECT_FLOAT_EQ(Dome()->localScale.x, 0);
    // A break reported while it is off shatters nothing and leaves no trigger for the next time.
    shield->BreakShield();
    Frames(2);
    EXPECT_TRUE(ShieldIn("Hidden"));
    menu->OnClickShield();
    // Checks every frame, since a leftover trigger could play the whole break and be over before
    // the end of the loop.
    for (int frame = 0; frame < 30; ++frame) {
        engine::Application::RunFrame();
        EXPECT_FALSE(ShieldIn("Break")) << "frame " << frame;
    }
    EXPECT_TRUE(ShieldIn("Active"));
}

// The glare's three quads face the camera and fade out while a level part stands between the
// sun and the camera, then fade back in.
TEST_F(StartupEffectsSceneTest, TheGlareFadesOutBehindAnObstacleAndBackInAfter) {
    Frames(40);
    for (const char* part : {"Core", "Halo", "Streak"}) EXPECT_GT(GlareAlpha(part), 0.3f) << part;
    EXPECT_FLOAT_EQ(GlareAlpha("Core"), 1);
    const engine::Quaternion camRot = Camera()->rotation();
    const engine::Quaternion glareRot = glare->transform()->rotation();
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1;
    // fabs accepts both.
    EXPECT_NEAR(std::fabs(engine::Quaternion::Dot(camRot, glareRot)), 1, 1e-5f);

    auto* wall = engine::GameObject::Create("Wall");
    wall->layer = 9;
    // Halfway along the line from glare to camera, with a box 30 units wide and high, so the
    // collider covers the line of sight.
    wall->transform()->SetPosition(engine::Vector3::Lerp(glare->transform()->position(), Camera()->position(), 0.5f));
    wall->AddComponent<engine::BoxCollider>()->size = {30, 30, 1};
    bool halfway = false;
    // RunUntil calls this before every frame, so besides testing for the end it samples the alpha
    // and remembers whether a value between 0.05 and 0.95 was ever seen. A jump from 1 to 0 would
    // end the wait with `halfway` still false.
    ASSERT_TRUE(RunUntil([&] {
        const float a = GlareAlpha("Core");
        halfway = halfway || (a > 0.05f && a < 0.95f);
        return a == 0;
    }, 40)) << "hidden within a quarter second and a bit";
    EXPECT_TRUE(halfway) << "it fades, it does not blink";
    EXPECT_FLOAT_EQ(GlareAlpha("Halo"), 0);
    EXPECT_FLOAT_EQ(GlareAlpha("Streak"), 0);
    EXPECT_FALSE(glare->animator->GetBool("Active"));

    engine::Object::Destroy(wall);
    // Reset before the second wait, or the fade-out's sample would count for the fade-in.
    halfway = false;
    ASSERT_TRUE(RunUntil([&] {
        const float a = GlareAlpha("Core");
        halfway = halfway || (a > 0.05f && a < 0.95f);
        return a == 1;
    }, 60));
    EXPECT_TRUE(halfway);
    EXPECT_TRUE(glare->animator->GetBool("Active"));
}

} // namespace
