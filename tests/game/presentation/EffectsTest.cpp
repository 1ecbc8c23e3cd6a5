/*
 * Exercises the presentation components one at a time, without a running game. Each test builds
 * its objects by hand, fires an event or sets a field, steps the clock, physics or component
 * itself, and then reads what was left on particles, materials, transforms, images or animators.
 * The fixture resets the engine's global scene, time and screen state around every test and
 * publishes a fresh GameplayManager through its static Instance; flashes, pickups and shield
 * breaks reach the components through that manager's events. Nothing here relies on a frame loop,
 * so the order of Start, Update and activation calls in a test is part of what it checks.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "game/TestAnimator.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Screen.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "game/presentation/Glare.h"
#include "game/presentation/ScreenEffects.h"
#include "game/presentation/ShieldEffect.h"
#include "game/presentation/SkerrowAnimation.h"
#include "game/presentation/AnimationEvent.h"
#include "game/presentation/FadeImage.h"
#include "game/run/GameplayManager.h"

#include "game/frame/Accessibility.h"
#include "game/frame/GameManager.h"
#include "game/persistence/PlayerStats.h"

namespace {

using FT = ScreenEffects::FlashType;

class EffectsTest : public ::testing::Test {
protected:
    GameplayManager* gp = nullptr;

    // The resets run before anything is created, so that state left by an earlier test cannot leak
    // in, and a scene is made active before the first object is created.
    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Screen::ResetToDefault();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Startup"));
        gp = engine::GameObject::Create("GameplayManager")->AddComponent<GameplayManager>();
        // Instance is a plain pointer that the test sets itself; it does not own the manager.
        GameplayManager::Instance = gp;
    }
    // The static pointer is cleared before the runtime is reset, so whatever is torn down there
    // finds null instead of a manager that may already be gone.
    void TearDown() override {
        GameplayManager::Instance = nullptr;
        engine::Screen::ResetToDefault();
        engine::Time::Reset();
        engine::SceneRuntime::Reset();
    }

    // Components are set up on an inactive object, so that Awake sees their fields.
    template <typename T> T* Inactive(const char* name, engine::GameObject** out = nullptr) {
        // The object stays inactive on return. A caller that needs it running asks for it through
        // out, fills in the component's fields and then calls SetActive(true).
        auto* go = engine::GameObject::Create(name);
        go->SetActive(false);
        if (out) *out = go;
        return go->AddComponent<T>();
    }
    // Play-on-awake and the emission rate are switched off while the object is still inactive, so
    // activating it starts nothing. Any particle or playing state a test sees later was therefore
    // caused by the component under test.
    engine::ParticleSystem* Particles(const char* name) {
        auto* go = engine::GameObject::Create(name);
        go->SetActive(false);
        auto* ps = go->AddComponent<engine::ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->emission.rateOverTime = 0;
        go->SetActive(true);
        return ps;
    }
    engine::Animator* MakeAnimator(const char* json) { return MakeTestAnimator("Animator", json); }
};

// The colour and duration are those expected with reduced motion off.
struct FlashCase {
    FT type;
    engine::Color color;
    float duration;
};

class FlashTest : public EffectsTest, public ::testing::WithParamInterface<FlashCase> {};

// Each flash plays its own full-screen system, in its colour, fading over its duration, on
// real time (a death flash plays while the run is frozen).
TEST_P(FlashTest, PlaysItsSystemInItsColourForItsDuration) {
    const FlashCase c = GetParam();
    engine::GameObject* go = nullptr;
    auto* fx = Inactive<ScreenEffects>("ScreenEffects", &go);
    fx->whiteQuickParticle = Particles("White");
    fx->redSlowParticle = Particles("Red");
    go->SetActive(true);
    fx->Start();
    // The system that must stay empty is kept as well, so a flash that played both systems would
    // fail.
    engine::ParticleSystem* mine = c.type == FT::whiteQuick ? fx->whiteQuickParticle.get() : fx->redSlowParticle.get();
    engine::ParticleSystem* other = c.type == FT::whiteQuick ? fx->redSlowParticle.get() : fx->whiteQuickParticle.get();

    // The flash is asked of the manager, not of the component, so this also proves that the
    // component is listening to it.
    gp->FlashScreen(c.type);
    ASSERT_EQ(mine->particleCount(), 1);
    EXPECT_EQ(other->particleCount(), 0);
    const engine::Particle& p = mine->particles().front();
    EXPECT_FLOAT_EQ(p.startColor.r, c.color.r);
    EXPECT_FLOAT_EQ(p.startColor.g, c.color.g);
    EXPECT_FLOAT_EQ(p.startColor.b, c.color.b);
    EXPECT_FLOAT_EQ(p.startColor.a, c.color.a);
    EXPECT_FLOAT_EQ(p.startLifetime, c.duration);
    EXPECT_TRUE(mine->main.useUnscaledTime);
    // The two steps bracket the lifetime: for the 0.25 second flash the particle is still there at
    // 0.225 and gone at 0.275.
    mine->Simulate(c.duration * 0.9f);
    EXPECT_EQ(mine->particleCount(), 1);
    mine->Simulate(c.duration * 0.2f);
    EXPECT_EQ(mine->particleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Flashes, FlashTest,
                         ::testing::Values(FlashCase{FT::whiteQuick, {1, 1, 1, 0.85f}, 0.25f},
                                           FlashCase{FT::redSlow, {0.9f, 0.08f, 0.1f, 0.7f}, 1.0f}));

// With reduced motion a flash is faint, rises gently, and one that follows another within a
// third of a second is left out: at most three a second.
TEST_F(EffectsTest, ReducedMotionFlashesAreFaintAndAtMostThreeASecond) {
    // The reduced motion setting is reached through GameManager's playerStats, so both the static
    // Instance and that field are filled in before the component starts.
    auto* gm = engine::GameObject::Create("GameManager")->AddComponent<GameManager>();
    GameManager::Instance = gm;
    gm->playerStats = gm->gameObject()->AddComponent<PlayerStats>();
    gm->playerStats->reducedMotion(true);
    engine::GameObject* go = nullptr;
    auto* fx = Inactive<ScreenEffects>("ScreenEffects", &go);
    fx->whiteQuickParticle = Particles("White");
    fx->redSlowParticle = Particles("Red");
    go->SetActive(true);
    fx->Start();
    engine::ParticleSystem* white = fx->whiteQuickParticle.get();
    // The gap is measured from the last flash that was shown, not the last one asked for. 1.1 and
    // 1.3 come 0.1 and 0.3 after the one at 1.0 and are dropped; 1.34 is 0.34 after it and plays,
    // although it is only 0.04 after the dropped request. 1.5 is then 0.16 after 1.34 and dropped,
    // and 2.0 is 0.66 after and plays.
    const struct {
        double at;
        bool shown;
    } flashes[] = {{1.0, true}, {1.1, false}, {1.3, false}, {1.34, true}, {1.5, false}, {2.0, true}};
    for (const auto& f : flashes) {
        // Emptying the system first makes the count below belong to this request alone.
        white->Clear();
        engine::Time::unscaledTime = f.at;
        gp->FlashScreen(FT::whiteQuick);
        ASSERT_EQ(white->particleCount(), f.shown ? 1 : 0) << "flash at " << f.at;
        if (!f.shown) continue;
        EXPECT_LE(white->particles().front().startColor.a, Accessibility::kSafeFlashAlpha);
        EXPECT_TRUE(white->colorOverLifetime.enabled);
        EXPECT_FLOAT_EQ(white->colorOverLifetime.color.Evaluate(0).a, 0.0f) << "rises from nothing";
    }
    gm->playerStats->reducedMotion(false);
    // A full second after the last shown flash, so the limit on frequency plays no part here. The
    // particle from 2.0 is still in the system, which is why the newest one is read with back().
    engine::Time::unscaledTime = 3.0;
    gp->FlashScreen(FT::whiteQuick);
    EXPECT_FLOAT_EQ(white->particles().back().startColor.a, 0.85f) << "switched off, the flash is whole again";
    // The fixture's TearDown clears only GameplayManager::Instance, so this static has to be
    // cleared by the test that set it.
    GameManager::Instance = nullptr;
}

TEST_F(EffectsTest, PickupsPlayTheirBursts) {
    auto* fx = engine::GameObject::Create("ScreenEffects")->AddComponent<ScreenEffects>();
    fx->diamondItemParticle = Particles("Diamond");
    fx->crownItemParticle = Particles("Crown");
    fx->Start();
    gp->CollectedItem.Invoke(CollectType::diamond);
    EXPECT_TRUE(fx->diamondItemParticle->isPlaying());
    EXPECT_FALSE(fx->crownItemParticle->isPlaying());
    gp->CollectedItem.Invoke(CollectType::crown);
    EXPECT_TRUE(fx->crownItemParticle->isPlaying());
    // A destroyed component must have left both events; a handler still subscribed would be called
    // on a dead object at the next Invoke.
    engine::Object::DestroyImmediate(fx);
    EXPECT_FALSE(gp->CollectedItem.HasSubscribers());
    EXPECT_FALSE(gp->FullScreenFlash.HasSubscribers());
}

struct ScreenCase {
    int width, height;
    float xScale;
};

class ShieldScaleTest : public EffectsTest, public ::testing::WithParamInterface<ScreenCase> {};

// The resolution is set before Start, which has to work out the scale from it. Both expected
// widths fit 400 * width / height - 132: 1920x1080 gives 711.11 - 132 = 579.11 and 1080x1920 gives
// 225 - 132 = 93, while the height stays at 400.
TEST_P(ShieldScaleTest, SpansTheAspectRatio) {
    engine::Screen::SetResolution(GetParam().width, GetParam().height);
    auto* shield = engine::GameObject::Create("Shield")->AddComponent<ShieldEffect>();
    shield->Start();
    EXPECT_NEAR(shield->transform()->localScale.x, GetParam().xScale, 0.05f);
    EXPECT_FLOAT_EQ(shield->transform()->localScale.y, 400);
}

INSTANTIATE_TEST_SUITE_P(Screens, ShieldScaleTest,
                         ::testing::Values(ScreenCase{1920, 1080, 579.11f}, ScreenCase{1080, 1920, 93.0f}));

TEST_F(EffectsTest, ShieldHexagonsTakeTheAlphaAndFaceAwayFromTheAim) {
    engine::GameObject* go = nullptr;
    auto* shield = Inactive<ShieldEffect>("Shield", &go);
    auto material = std::make_shared<engine::Material>("Vorlen/Hexagon");
    material->SetColor("_Color", {0.2f, 0.6f, 1, 1});
    auto* aim = engine::GameObject::Create("Aim")->transform();
    aim->localScale = {2, 2, 2};
    // Both hexagons share one material, so a single colour write reaches them all. They sit at x
    // -1 and 1 and z 1 under the shield, to either side of the aim at the origin, so that each
    // needs a different facing.
    for (float x : {-1.0f, 1.0f}) {
        auto* hex = engine::GameObject::Create("Hex");
        hex->transform()->SetParent(go->transform(), false);
        hex->transform()->localPosition = {x, 0, 1};
        hex->AddComponent<engine::MeshRenderer>()->sharedMaterials = {material};
    }
    shield->SetupShield();
    // The size is asserted because the loop further down would pass without checking anything if
    // no hexagon had been collected.
    ASSERT_EQ(shield->hexagons.size(), 2u);
    shield->aim = aim;
    go->SetActive(true);
    // Compares pointers: the shield must hold the very material the renderers share, since writing
    // to a copy would not show on them.
    EXPECT_EQ(shield->hexagonMaterial, material);
    shield->alpha = 0.4f;
    // Refresh writes only the alpha into the material's colour, so blue stays at 1, and it gives
    // the hexagons the aim's scale of 2.
    shield->Refresh();
    const engine::Color c = material->GetColor("_Color");
    EXPECT_FLOAT_EQ(c.b, 1);
    EXPECT_FLOAT_EQ(c.a, 0.4f);
    for (const auto& h : shield->hexagons) {
        EXPECT_FLOAT_EQ(h.hexagonTransform->localScale.x, 2);
        // The direction runs from the aim to the hexagon. For the one at (1, 0, 1) it is about
        // (0.707, 0, 0.707), and for the other x is negated.
        const engine::Vector3 away = (h.hexagonTransform->position() - aim->position()).normalized();
        const engine::Vector3 f = h.hexagonTransform->forward();
        EXPECT_NEAR(f.x, away.x, 1e-4f);
        EXPECT_NEAR(f.z, away.z, 1e-4f);
    }
    // Off, the frame step leaves the material alone.
    shield->alpha = 0.9f;
    shield->Update();
    EXPECT_FLOAT_EQ(material->GetColor("_Color").a, 0.4f);
    // Once the shield is active, the same Update carries the pending 0.9 into the material.
    shield->ActivateShield();
    shield->Update();
    EXPECT_FLOAT_EQ(material->GetColor("_Color").a, 0.9f);
}

TEST_F(EffectsTest, ASecondBreakStillShatters) {
    // The only transition leads from Off to Broken on the Break trigger, and it has no blend time.
    // Nothing leads back, so the test returns to Off with Play, and reaching Broken again needs a
    // newly set trigger.
    auto* anim = MakeAnimator(R"({"parameters": [{"name": "Active", "type": "bool"}, {"name": "Break", "type": "trigger"}],
        "layers": [{"name": "Base", "defaultState": "Off", "states": [{"name": "Off"}, {"name": "Broken"}],
        "transitions": [{"from": "Off", "to": "Broken", "conditions": [{"parameter": "Break", "mode": "If"}], "duration": 0}]}]})");
    auto* shield = engine::GameObject::Create("Shield")->AddComponent<ShieldEffect>();
    shield->shieldAnimator = anim;
    shield->Start();
    shield->ActivateShield();
    EXPECT_TRUE(anim->GetBool("Active"));
    // The first break arrives through the manager's event and leaves the shield inactive. The
    // second, further down, calls BreakShield directly in that inactive state and must still set
    // the trigger.
    gp->ShieldBroke.Invoke();
    EXPECT_FALSE(shield->shieldActive);
    EXPECT_FALSE(anim->GetBool("Active"));
    anim->Update(0.1f);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Broken"));
    anim->Play("Off");
    // Two updates spent in Off show that the first trigger was used up; one still pending would
    // move the animator to Broken again and make the second check meaningless.
    anim->Update(0.1f);
    anim->Update(0.1f);
    ASSERT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Off"));
    shield->BreakShield();
    anim->Update(0.1f);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Broken"));
}

// A blockerLayer of -1 means that no wall is built. The mask holds one bit per layer that can hide
// the glare.
struct GlareCase {
    const char* name;
    int blockerLayer;
    int mask;
    bool shows;
};

class GlareTest : public EffectsTest, public ::testing::WithParamInterface<GlareCase> {};

TEST_P(GlareTest, ShowsOnlyWhileTheLineToTheCameraIsClear) {
    const GlareCase c = GetParam();
    auto* anim = MakeAnimator(R"({"parameters": [{"name": "Active", "type": "bool"}],
        "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]}]})");
    auto* cam = engine::GameObject::Create("Camera")->transform();
    // The glare ends up at (4, 30, 90), so the middle of its line to this camera is ((0 + 4) / 2,
    // (2 + 30) / 2, (10 + 90) / 2) = (2, 16, 50), exactly where the wall is put.
    cam->localPosition = {0, 2, 10};
    auto* glare = engine::GameObject::Create("Glare")->AddComponent<Glare>();
    glare->animator = anim;
    glare->targetTransform = cam;
    glare->layerMask = c.mask;
    glare->Start();
    // Only x and y are taken from the given position; the depth checked below is 90, not the 0
    // passed in.
    glare->SetNewPos({4, 30, 0});
    if (c.blockerLayer >= 0) {
        auto* wall = engine::GameObject::Create("Wall");
        wall->layer = c.blockerLayer;
        wall->transform()->localPosition = {2, 16, 50};
        wall->AddComponent<engine::BoxCollider>()->size = {20, 20, 1};
    }
    // The collider was placed by writing its transform, so physics has to take up the new pose
    // before FixedUpdate tests the line.
    engine::Physics::SyncTransforms();
    glare->FixedUpdate();
    EXPECT_FLOAT_EQ(glare->transform()->position().x, 4);
    EXPECT_FLOAT_EQ(glare->transform()->position().y, 30);
    EXPECT_FLOAT_EQ(glare->transform()->position().z, 90);
    EXPECT_EQ(anim->GetBool("Active"), c.shows);
}

// The clear case uses a mask of all layers, so nothing else in the scene may count as a blocker.
// In otherLayer the wall stands on the line, but layer 10 is not in a mask that holds only bit 9.
INSTANTIATE_TEST_SUITE_P(Lines, GlareTest,
                         ::testing::Values(GlareCase{"clear", -1, ~0, true}, GlareCase{"blocked", 9, 1 << 9, false},
                                           GlareCase{"otherLayer", 10, 1 << 9, true}),
                         [](const ::testing::TestParamInfo<GlareCase>& i) { return std::string(i.param.name); });

// Each change of the glare is traced once, a hide with what stands in the way.
TEST_F(EffectsTest, TheGlareTracesEachChangeOnce) {
    std::vector<std::pair<std::string, std::string>> seen;
    // The listener holds a reference to the local list, so it must be removed before the test
    // returns. The rfind call with position 0 is a prefix test that keeps events beginning with
    // "glare"; a missing name is recorded as empty.
    engine::Trace::SetListener([&](const nlohmann::json& j) {
        const std::string event = j.value("event", "");
        if (event.rfind("glare", 0) == 0) seen.emplace_back(event, j.value("name", ""));
    });
    auto* cam = engine::GameObject::Create("Camera")->transform();
    cam->localPosition = {0, 2, 10};
    auto* glare = engine::GameObject::Create("Glare")->AddComponent<Glare>();
    glare->targetTransform = cam;
    glare->layerMask = 1 << 9;
    glare->Start();
    glare->SetNewPos({4, 30, 0});
    auto* wall = engine::GameObject::Create("Wall");
    wall->layer = 9;
    wall->transform()->localPosition = {2, 16, 50};
    wall->AddComponent<engine::BoxCollider>()->size = {20, 20, 1};
    wall->SetActive(false);
    auto step = [&] {
        engine::Physics::SyncTransforms();
        glare->FixedUpdate();
    };
    // Two clear steps, two blocked ones and one clear one make five steps but only three changes,
    // so the repeated steps must add no event.
    step();
    step();
    wall->SetActive(true);
    step();
    step();
    wall->SetActive(false);
    step();
    engine::Trace::SetListener(nullptr);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"glareShown", ""}, {"glareHidden", "Wall"}, {"glareShown", ""}};
    EXPECT_EQ(seen, want);
}

TEST_F(EffectsTest, SkerrowsWithTheSameRandomJumpTogetherAndSlideBack) {
    // The fixed seed makes the draws repeatable; the checks still use only ranges and the stored
    // values, not particular random results.
    engine::Random::InitState(7);
    auto* sk = engine::GameObject::Create("Logo")->AddComponent<SkerrowAnimation>();
    sk->useSameRandom = true;
    sk->maxOffset = {0.5f, 0.25f};
    sk->timeBetweenSkerrowsRand = {1, 2};
    std::vector<engine::Transform*> parts;
    for (float x : {0.0f, 1.0f, 2.0f}) {
        auto* part = engine::GameObject::Create("Part")->transform();
        part->localPosition = {x, 0, 0};
        parts.push_back(part);
        SkerrowAnimation::Skerrow s;
        s.target = part;
        sk->skerrows.push_back(s);
    }
    engine::Time::unscaledDeltaTime = 0.05f;
    // The first update draws a cycle length and a target and jumps there at once. The target is
    // the position itself, not an offset from the part's own place: the part that starts at x 2
    // also lands within 0.5 of zero, on the same spot as the others.
    sk->Update();
    const auto& first = sk->skerrows[0];
    EXPECT_GE(first.startTime, 1);
    EXPECT_LE(first.startTime, 2);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_FLOAT_EQ(sk->skerrows[i].startTime, first.startTime);
        EXPECT_NEAR(parts[i]->localPosition.x, first.targetPos.x, 1e-5f);
        EXPECT_NEAR(parts[i]->localPosition.y, first.targetPos.y, 1e-5f);
        EXPECT_LE(std::abs(first.targetPos.x), 0.5f);
        EXPECT_LE(std::abs(first.targetPos.y), 0.25f);
    }
    // Half-way through the cycle each part is half-way back to where it started.
    engine::Time::unscaledDeltaTime = first.startTime / 2;
    sk->Update();
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_NEAR(parts[i]->localPosition.x, (static_cast<float>(i) + first.targetPos.x) / 2, 1e-4f);
}

TEST_F(EffectsTest, AFadeImageTouchesTheImageOnlyWhenTheAlphaChanges) {
    auto* go = engine::GameObject::Create("Fade");
    auto* image = go->AddComponent<engine::Image>();
    image->color = {1, 0.5f, 0, 0.8f};
    auto* fade = go->AddComponent<FadeImage>();
    // Start has to run after the colour is set, because the image's alpha at that moment becomes
    // the full value that fade scales: 0.5 * 0.8 = 0.4.
    fade->Start();
    fade->alpha = 0.5f;
    fade->Update();
    EXPECT_FLOAT_EQ(image->color.a, 0.4f);
    EXPECT_FLOAT_EQ(image->color.g, 0.5f);
    image->color = {0, 0, 1, 1}; // someone else's change stays while alpha holds
    fade->Update();
    EXPECT_FLOAT_EQ(image->color.b, 1);
    // At zero the image is switched off as well as made transparent.
    fade->alpha = 0;
    fade->Update();
    EXPECT_FALSE(image->enabled());
    EXPECT_FLOAT_EQ(image->color.a, 0);
}

// An animation event calls the method by name on every component of the target that has it.
TEST_F(EffectsTest, AnimationEventCallsByName) {
    auto* target = engine::GameObject::Create("Target");
    auto* s1 = target->AddComponent<ShieldEffect>();
    auto* relay = engine::GameObject::Create("Relay")->AddComponent<AnimationEvent>();
    // The second entry has no target, and the list ends at index 1. A null target and an index
    // beyond either end, 5 or -1, must each give a count of 0 instead of failing.
    relay->functions = {{target, "ActivateShield"}, {nullptr, "ActivateShield"}};
    EXPECT_EQ(relay->TriggerFunctionCount(0), 1);
    EXPECT_TRUE(s1->shieldActive);
    EXPECT_EQ(relay->TriggerFunctionCount(1), 0);
    EXPECT_EQ(relay->TriggerFunctionCount(5), 0);
    EXPECT_EQ(relay->TriggerFunctionCount(-1), 0);
}

} // namespace
