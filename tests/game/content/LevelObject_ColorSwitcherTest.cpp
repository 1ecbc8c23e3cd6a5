/*
 * Checks the trigger that fades the world's colours during a run. The fixture supplies a
 * background with two materials and a known fog colour; a switcher then moves tint, inversion and
 * fog together, from what the world shows at that moment to its own colour or back to the default.
 * OnTriggerEnter starts the fade and sets activated, and the frames that follow carry it on game
 * time. The activated flag keeps a second entry from starting it again until Restart clears it.
 */
#include <memory>

#include <gtest/gtest.h>

#include "LevelObject_KindsRig.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "game/content/LevelObject_ColorSwitcher.h"
#include "game/presentation/Background.h"

namespace {

using engine::Color;

void ExpectColor(const Color& a, const Color& b, const char* what) {
    // Alpha is left out of the comparison.
    EXPECT_NEAR(a.r, b.r, 1e-4f) << what;
    EXPECT_NEAR(a.g, b.g, 1e-4f) << what;
    EXPECT_NEAR(a.b, b.b, 1e-4f) << what;
}

class ColorSwitcherTest : public kindsrig::KindsRigTest {
protected:
    const Color fog{0.2f, 0.3f, 0.4f, 1};
    const Color pink{1, 0.25f, 0.5f, 1};
    std::shared_ptr<engine::Material> sky = std::make_shared<engine::Material>();
    std::shared_ptr<engine::Material> hills = std::make_shared<engine::Material>();
    int flashes = 0;

    void SetUp() override {
        KindsRigTest::SetUp();
        // Render settings are static, so a fog colour left by an earlier test has to go before
        // this one sets its own.
        engine::RenderSettings::Reset();
        engine::Scene bgScene = engine::SceneManager::CreateScene("Background_T");
        auto* bg = engine::GameObject::Create("Background", bgScene)->AddComponent<Background>();
        bg->defaultFogColor = fog;
        bg->backgroundMaterials = {sky, hills};
        engine::RenderSettings::fogColor = fog;
        // The background must be current before a switcher is triggered, because its materials and
        // default fog are what the fade works on.
        lm->SetCurrentBackground(bg);
        gp->FullScreenFlash.Subscribe([this](ScreenEffects::FlashType t) {
            // Other kinds of flash are ignored, so the counter stands for colour switches alone.
            if (t == ScreenEffects::FlashType::whiteQuick) ++flashes;
        });
    }
    void ExpectWorld(const Color& tint, float invert, const Color& fogNow) {
        // Both materials are checked, so a switch that reached just the first one would fail.
        for (auto& m : {sky, hills}) {
            ExpectColor(m->GetColor("_Tint"), tint, "_Tint");
            EXPECT_NEAR(m->GetFloat("_Invert"), invert, 1e-4f);
        }
        ExpectColor(engine::RenderSettings::fogColor, fogNow, "fog");
    }
};

// A switch to a colour, then one back to the default: the world goes to the colour with full
// inversion, then back to a white tint, no inversion and the default fog.
TEST_F(ColorSwitcherTest, SwitchesToAColourAndBack) {
    BuildLevel({{"LevelObject_ColorSwitcher", 8, 0, {{"switchColor", "#FF4080"}}},
                {"LevelObject_ColorSwitcher", 20, 0, {{"switchBackToDefault", true}}}},
               160);
    auto* to = Kind<LevelObject_ColorSwitcher>(0);
    auto* back = Kind<LevelObject_ColorSwitcher>(1);
    Play();
    FramesUntil([&] { return to->activated; });
    EXPECT_EQ(flashes, 1);
    EXPECT_EQ(FramesOf("soundQueued", "sfx_colorswitch").size(), 1u);
    Frames(15); // a quarter second: halfway
    // A frame is 1/30 of the half-second fade, about 0.033, so the tolerance allows for being one
    // frame off.
    EXPECT_NEAR(sky->GetFloat("_Invert"), 0.5f, 0.04f);
    Frames(16);
    // The hex pairs FF, 40 and 80 are 255, 64 and 128, each divided by 255.
    const Color target{1, 64 / 255.0f, 128 / 255.0f, 1};
    ExpectWorld(target, 1, target);

    FramesUntil([&] { return back->activated; });
    // The second fade starts from the colour the first one left, not from the default; otherwise
    // the world would jump when it begins.
    ExpectColor(back->fromColor, target, "fromColor");
    Frames(31);
    ExpectWorld(Color::white(), 0, fog);
    EXPECT_EQ(flashes, 2);
}

// Game time drives the fade: a pause mid-switch holds the colours where they are.
TEST_F(ColorSwitcherTest, PauseHoldsTheSwitch) {
    BuildLevel({{"LevelObject_ColorSwitcher", 8, 0, {{"switchColor", "#FF4080"}}}}, 160);
    auto* to = Kind<LevelObject_ColorSwitcher>(0);
    Play();
    FramesUntil([&] { return to->activated; });
    Frames(10);
    lm->PauseLevel();
    // The value is read after two paused frames, so that whatever the pausing frame still did is
    // already included.
    Frames(2);
    const float held = sky->GetFloat("_Invert");
    Frames(120);
    // About 10 of 30 frames have passed, so the value should be near a third; the bounds make sure
    // the pause fell inside the fade and not before or after it.
    EXPECT_GT(held, 0.1f);
    EXPECT_LT(held, 0.9f);
    EXPECT_FLOAT_EQ(sky->GetFloat("_Invert"), held);
    lm->UnPauseLevel(false);
    // Some 20 frames of the fade remain, so 40 finish it.
    Frames(40);
    EXPECT_FLOAT_EQ(sky->GetFloat("_Invert"), 1);
}

// Without a duration the switch lands on its end colours in its first frame, either way.
TEST_F(ColorSwitcherTest, ZeroDurationSwitchesAtOnce) {
    BuildLevel({{"LevelObject_ColorSwitcher", 8, 0, {{"switchColor", "#FF4080"}, {"switchDuration", 0}}}}, 160);
    auto* to = Kind<LevelObject_ColorSwitcher>(0);
    Play();
    FramesUntil([&] { return to->activated; });
    Frames(1);
    const Color target{1, 64 / 255.0f, 128 / 255.0f, 1};
    ExpectWorld(target, 1, target);

    to->switchBackToDefault = true;
    // Restart clears the activated flag; without it the next entry would be ignored and the way
    // back never tested.
    to->Restart();
    to->OnTriggerEnter(body);
    Frames(1);
    ExpectWorld(Color::white(), 0, fog);
}

TEST_F(ColorSwitcherTest, OncePerRunUntilRestart) {
    BuildLevel({{"LevelObject_ColorSwitcher", 8, 0}}, 160);
    auto* sw = Kind<LevelObject_ColorSwitcher>(0);
    Play();
    FramesUntil([&] { return sw->activated; });
    sw->OnTriggerEnter(body);
    EXPECT_EQ(flashes, 1);
    gp->SetState(GameplayState::restart);
    EXPECT_FALSE(sw->activated);
    EXPECT_FALSE(sw->switching);
    EXPECT_EQ(sw->timer, 0);
    // The entry counts again without a new run, since Restart alone rearms the switcher.
    sw->OnTriggerEnter(body);
    EXPECT_EQ(flashes, 2);
}

} // namespace
