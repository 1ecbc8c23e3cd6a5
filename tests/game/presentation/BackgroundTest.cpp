/*
 * Checks how a Background drives the look of a run: tint, invert and fog of the world, the beat
 * pulse, the decor blend, the sky that follows the player and the sun position given to the glare.
 * The fixture places a hand-filled Background in its own scene beside the run rig; tests then
 * drive it by direct calls, by events invoked on gp, or by playing a level frame by frame. Results
 * are read back mostly from the shared materials and the static RenderSettings. Fields have to be
 * filled before the first frame, because the background applies them when it starts.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../content/LevelObject_KindsRig.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "game/content/LevelObject_ColorSwitcher.h"
#include "game/presentation/Background.h"
#include "game/presentation/Glare.h"

namespace {

using engine::Color;
using BT = BeatManager::BeatType;

// Alpha is left out of the comparison, so two colours that differ only there count as equal. The
// label tells which property failed, since the failing line is the same for each caller.
void ExpectColor(const Color& a, const Color& b, const char* what) {
    EXPECT_NEAR(a.r, b.r, 1e-4f) << what;
    EXPECT_NEAR(a.g, b.g, 1e-4f) << what;
    EXPECT_NEAR(a.b, b.b, 1e-4f) << what;
}

// A background scene next to the run rig: two tinted materials, a pulsing material for the
// first two beats of the bar and one for every beat, a decor material, a sky and a sun.
class BackgroundTest : public kindsrig::KindsRigTest {
protected:
    const Color fog{0.2f, 0.3f, 0.4f, 1};
    // The float form of #FF4080, the colour the switch tests give their switcher: 0xFF is 255,
    // 0x40 is 64 and 0x80 is 128. Change the two together.
    const Color pink{1, 64 / 255.0f, 128 / 255.0f, 1};
    std::shared_ptr<engine::Material> sky = std::make_shared<engine::Material>("Vorlen/WorldShader");
    std::shared_ptr<engine::Material> hills = std::make_shared<engine::Material>();
    std::shared_ptr<engine::Material> onFirst = std::make_shared<engine::Material>();
    std::shared_ptr<engine::Material> onEvery = std::make_shared<engine::Material>();
    std::shared_ptr<engine::Material> decor = std::make_shared<engine::Material>();
    std::shared_ptr<engine::Material> tiles = std::make_shared<engine::Material>();
    Background* bg = nullptr;
    Glare* glare = nullptr;
    engine::Transform* skybox = nullptr;

    // The base SetUp has to run first, since startup and lm are used right after it. The fog is
    // static and would carry over from an earlier test without the reset. No frame runs here, so a
    // test can still change fields or the fog before the background starts.
    void SetUp() override {
        KindsRigTest::SetUp();
        engine::RenderSettings::Reset();
        glare = engine::GameObject::Create("Glare", startup)->AddComponent<Glare>();
        lm->glare = glare;
        engine::Scene scene = engine::SceneManager::CreateScene("Background_T");
        auto* root = engine::GameObject::Create("Background", scene);
        bg = root->AddComponent<Background>();
        bg->defaultFogColor = fog;
        bg->tileTintColor = Color{0.1f, 0.9f, 0.5f, 1};
        bg->tileMaterial = tiles;
        bg->backgroundMaterials = {sky, hills};
        // Tests read the every-beat entry by index 1, so the order of these two matters.
        bg->beatMaterials = {{onFirst, BT::first}, {onEvery, BT::fourth}};
        bg->decoreMaterials = {decor};
        auto* sun = engine::GameObject::Create("Sun", scene);
        sun->transform()->localPosition = {12, 40, 300};
        bg->sunPosition = sun->transform();
        skybox = engine::GameObject::Create("Sky", scene)->transform();
        bg->skybox = skybox;
    }
    // Both world materials must agree, and the fog is checked with them because it is set apart
    // from the tint: the default world has a white tint but the fog colour of the scene.
    void ExpectWorld(const Color& tint, float invert, const Color& fogNow) {
        for (auto& m : {sky, hills}) {
            ExpectColor(m->GetColor("_Tint"), tint, "_Tint");
            EXPECT_NEAR(m->GetFloat("_Invert"), invert, 1e-4f);
        }
        ExpectColor(engine::RenderSettings::fogColor, fogNow, "fog");
    }
};

TEST_F(BackgroundTest, StartAnnouncesItselfAndSetsUpTheWorld) {
    // A red fog beforehand proves that starting the background writes defaultFogColor, rather than
    // the expected value having been there already.
    engine::RenderSettings::fogColor = Color{1, 0, 0, 1};
    Frames(1);
    EXPECT_EQ(lm->GetCurrentBackground(), bg);
    ExpectColor(tiles->GetColor("_RimColor"), bg->tileTintColor, "_RimColor");
    EXPECT_FLOAT_EQ(glare->transform()->position().y, 40);
    EXPECT_FLOAT_EQ(glare->transform()->position().x, 12);
    EXPECT_EQ(bg->skyboxFollowTransform.get(), player->followRoot.get());
    ExpectWorld(Color::white(), 0, fog);
    engine::Object::Destroy(bg);
    Frames(1);
    EXPECT_EQ(lm->GetCurrentBackground(), nullptr);
    gp->PlayerDied.Invoke(); // no listener left behind
}

// Hand-worked: at 60 frames per second k = 8/60; the pulse's first six frames are
// 2 x tween = 0.17778, 0.42074, 0.59575, 0.71187, 0.77696, 0.79781.
TEST_F(BackgroundTest, APulseRisesAndDecaysByTheHandWorkedCurve) {
    Frames(1);
    // UpdateBeat is called by hand below, so the time step it works with is set by hand too, after
    // the one frame that starts the background.
    gp->gameplayDeltaTime = 1.0f / 60;
    bg->Beat(BT{0});
    // The figures fit a strength that moves 8/60 of the way to twice the intensity on each update.
    // With an intensity of 2/3 the first is 8/60 x 1.33333 = 0.17778; with an intensity of 1 the
    // second is 0.17778 + 8/60 x (2 - 0.17778) = 0.42074. The peak comes at the sixth update, when
    // the falling target drops below the strength.
    const float expected[] = {0.17778f, 0.42074f, 0.59575f, 0.71187f, 0.77696f, 0.79781f, 0.78032f, 0.72961f};
    for (float e : expected) {
        bg->UpdateBeat();
        EXPECT_NEAR(onEvery->GetFloat("_BeatStrength"), e, 1e-4f);
    }
    EXPECT_FALSE(bg->beatMaterials[1].beat);
    // Two of the eight updates raise the intensity to 1 and the other six each take off 8/60,
    // which leaves 0.2.
    EXPECT_FLOAT_EQ(bg->beatMaterials[1].intensity, 1 - 6 * 8.0f / 60);
}

struct BeatCase {
    int value; // what the Beat event carries: bar position minus one
    BT beats;
    bool pulses;
};

class BeatFilterTest : public BackgroundTest, public ::testing::WithParamInterface<BeatCase> {};

TEST_P(BeatFilterTest, PulsesOnlyOnItsBeats) {
    const BeatCase c = GetParam();
    bg->beatMaterials = {{onFirst, c.beats}};
    bg->Beat(BT{c.value});
    EXPECT_EQ(bg->beatMaterials[0].beat, c.pulses);
}

// BT::first covers the values 0 and 1, not just the first beat, while value 3 pulses for second,
// third and fourth.
INSTANTIATE_TEST_SUITE_P(Bar, BeatFilterTest,
                         ::testing::Values(BeatCase{0, BT::first, true}, BeatCase{1, BT::first, true},
                                           BeatCase{2, BT::first, false}, BeatCase{3, BT::first, false},
                                           BeatCase{3, BT::second, true}, BeatCase{3, BT::third, true},
                                           BeatCase{0, BT::fourth, true}, BeatCase{3, BT::fourth, true}));

// A real run at two tempos: every beat raises the every-beat material to its peak and lets it
// fall back before the next; the first-beats material stays quiet on beats 3 and 4.
class BeatTempoTest : public BackgroundTest, public ::testing::WithParamInterface<float> {};

TEST_P(BeatTempoTest, EveryBeatRisesAndDecays) {
    const float bpm = GetParam();
    BuildLevel({}, bpm, 60);
    std::vector<int> beatFrames, beatValues;
    int frame = 0;
    // The handler captures frame by reference, so each beat is stored with the index of the frame
    // in which it fired, which is also its index in every and first.
    bm->Beat.Subscribe([&](BT t) {
        beatFrames.push_back(frame);
        beatValues.push_back(static_cast<int>(t));
    });
    std::vector<float> every, first;
    Play();
    for (frame = 0; frame < 600; ++frame) {
        Frames(1);
        every.push_back(onEvery->GetFloat("_BeatStrength"));
        first.push_back(onFirst->GetFloat("_BeatStrength"));
    }
    // 60 frames per second times 60 seconds over the tempo: 30 frames at 120 and 20 at 180.
    const int framesPerBeat = static_cast<int>(60 * 60 / bpm);
    ASSERT_GE(beatFrames.size(), 12u);
    // The last beat is left out because it has no following beat to measure the gap and the decay
    // against.
    for (std::size_t b = 0; b + 1 < beatFrames.size(); ++b) {
        const int at = beatFrames[b], next = beatFrames[b + 1];
        EXPECT_NEAR(next - at, framesPerBeat, 1);
        float peak = 0;
        // Eight frames are enough to take in the peak, which comes about six frames after the
        // beat. The indices stay in range as long as beats lie at least eight frames apart, since
        // a later beat was recorded.
        for (int f = at; f < at + 8; ++f) peak = std::max(peak, every[static_cast<std::size_t>(f)]);
        // From rest the pulse peaks at 0.7978; in the steady state of a beat every 20 frames
        // (180 per minute) it peaks at 0.8584 and falls to 0.1429 before the next, every 30
        // frames (120 per minute) at 0.8116 and 0.0327. A tile crossed a frame early or late
        // moves these a little.
        const bool fast = bpm > 150;
        if (b == 0) EXPECT_NEAR(peak, 0.7978f, 0.005f);
        else EXPECT_NEAR(peak, fast ? 0.8584f : 0.8116f, 0.03f) << "beat " << b;
        EXPECT_LT(every[static_cast<std::size_t>(next - 1)], fast ? 0.17f : 0.045f) << "beat " << b;
        EXPECT_LT(every[static_cast<std::size_t>(next - 1)], peak / 4) << "beat " << b;
        const bool firstPulses = beatValues[b] <= 1;
        float firstPeak = 0;
        // Looks at the rise from one frame to the next rather than at the level, because the tail
        // of an earlier pulse may still be fading on a quiet beat. Pure decay gives negative
        // steps, so the maximum stays at its starting 0.
        for (int f = at + 1; f < next; ++f)
            firstPeak = std::max(firstPeak, first[static_cast<std::size_t>(f)] - first[static_cast<std::size_t>(f - 1)]);
        if (firstPulses) EXPECT_GT(firstPeak, 0.1f) << "beat " << b;
        else EXPECT_LE(firstPeak, 0) << "beat " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Tempos, BeatTempoTest, ::testing::Values(120.0f, 180.0f));

TEST_F(BackgroundTest, APauseHoldsThePulseWhileTheDecorFollowsRealTime) {
    BuildLevel({}, 160, 60);
    Play();
    Frames(30);
    // Thirty frames are half a second, so the blend takes one second from 0 to 1.
    EXPECT_NEAR(bg->decoreOverride, 0.5f, 0.02f);
    bm->IncreaseTotalBeats(1);
    Frames(3);
    lm->PauseLevel();
    Frames(1);
    const float held = onEvery->GetFloat("_BeatStrength");
    const float decorAtPause = decor->GetFloat("_Override");
    Frames(12);
    // Shows that the pause caught the pulse in mid-flight; a strength frozen near zero would make
    // the equality below prove little.
    EXPECT_GT(held, 0.3f);
    EXPECT_FLOAT_EQ(onEvery->GetFloat("_BeatStrength"), held);
    // Still running as far as the run state goes: the decor keeps blending in on real time.
    EXPECT_NEAR(decor->GetFloat("_Override"), decorAtPause + 12.0f / 60, 0.02f);
    Frames(60);
    EXPECT_FLOAT_EQ(decor->GetFloat("_Override"), 1);
    // Leaving the running state turns the decor blend round at the same rate: 15 frames are a
    // quarter of a second, so 1 falls to 0.75. The pulse stays held.
    gp->currentState = GameplayState::waiting;
    Frames(15);
    EXPECT_NEAR(decor->GetFloat("_Override"), 0.75f, 0.02f);
    EXPECT_FLOAT_EQ(onEvery->GetFloat("_BeatStrength"), held);
}

TEST_F(BackgroundTest, TheSkyFollowsThePlayer) {
    BuildLevel({}, 160, 60);
    Play();
    Frames(40);
    // Makes sure the player has moved, since a sky that never followed could still match at the
    // start.
    EXPECT_GT(FollowZ(), 2);
    EXPECT_FLOAT_EQ(skybox->position().z, player->followRoot->position().z);
}

// Colour switches reach the background; a death returns the world to its defaults and the
// checkpoint brings back the colours the world had when it was passed.
struct SwitchCase {
    const char* name;
    bool switchBack;
};

class BackgroundSwitchTest : public BackgroundTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(BackgroundSwitchTest, ColourSurvivesADeathAtTheCheckpoint) {
    const bool back = GetParam().switchBack;
    std::vector<kindsrig::Placement> items = {{"LevelObject_ColorSwitcher", 8, 0, {{"switchColor", "#FF4080"}}}};
    if (back) items.push_back({"LevelObject_ColorSwitcher", 14, 0, {{"switchBackToDefault", true}}});
    BuildLevel(items, 160);
    // The last switcher decides the final colours, so the wait is for that one, and the 40 frames
    // after it let the change finish before the world is compared.
    auto* last = Kind<LevelObject_ColorSwitcher>(items.size() - 1);
    Play();
    FramesUntil([&] { return last->activated; });
    Frames(40);
    const Color tint = back ? Color::white() : pink;
    const Color fogNow = back ? fog : pink;
    ExpectWorld(tint, back ? 0 : 1, fogNow);

    gp->ReachedCheckpoint.Invoke(0.5f);
    ExpectColor(bg->checkpointColor, tint, "checkpointColor");
    EXPECT_FLOAT_EQ(bg->checkpointInvert, back ? 0 : 1);
    gp->PlayerDied.Invoke();
    ExpectWorld(Color::white(), 0, fog);
    // After a death this field holds the default fog, yet MoveToCheckpoint still brings the saved
    // tint back, so it can't be read as the saved colour at that point.
    ExpectColor(bg->checkpointColor, fog, "checkpointColor after the death");
    gp->MoveToCheckpoint.Invoke();
    ExpectWorld(tint, back ? 0 : 1, fogNow);

    // A restart of the level forgets the checkpoint.
    gp->RestartLevel.Invoke();
    ExpectWorld(Color::white(), 0, fog);
    gp->MoveToCheckpoint.Invoke();
    ExpectWorld(Color::white(), 0, fog);
}

INSTANTIATE_TEST_SUITE_P(Switches, BackgroundSwitchTest,
                         ::testing::Values(SwitchCase{"toColour", false}, SwitchCase{"toColourAndBack", true}),
                         [](const ::testing::TestParamInfo<SwitchCase>& i) { return std::string(i.param.name); });

TEST_F(BackgroundTest, SaveCheckpointWithoutMaterialsChangesNothing) {
    bg->backgroundMaterials.clear();
    // Values unlike the defaults, so that a write by SaveCheckpoint would show.
    bg->checkpointColor = pink;
    bg->checkpointInvert = 0.25f;
    bg->SaveCheckpoint(0.3f);
    ExpectColor(bg->checkpointColor, pink, "checkpointColor");
    EXPECT_FLOAT_EQ(bg->checkpointInvert, 0.25f);
}

// The entry already in the list keeps its place and new materials follow in the order found, each
// once: hills, then sky, then beatWorld, from four renderer slots. Only the two with a named world
// shader get a cheap variant, its name being the shader's plus _Cheap. The fog goes the other way
// than at start: the current RenderSettings colour becomes the default.
TEST_F(BackgroundTest, SetupBackgroundGathersMaterialsAndCheapVariants) {
    engine::Scene scene = engine::SceneManager::GetSceneByName("Background_T");
    auto* a = engine::GameObject::Create("A", scene)->AddComponent<engine::MeshRenderer>();
    a->sharedMaterials = {sky, hills};
    auto* b = engine::GameObject::Create("B", scene)->AddComponent<engine::MeshRenderer>();
    auto beatWorld = std::make_shared<engine::Material>("Vorlen/WorldShaderBeat");
    b->sharedMaterials = {sky, beatWorld};
    bg->backgroundMaterials = {hills};
    engine::RenderSettings::fogColor = pink;
    bg->SetupBackground();
    ASSERT_EQ(bg->backgroundMaterials.size(), 3u);
    EXPECT_EQ(bg->backgroundMaterials[0], hills);
    EXPECT_EQ(bg->backgroundMaterials[1], sky);
    EXPECT_EQ(bg->backgroundMaterials[2], beatWorld);
    ASSERT_EQ(bg->lodMaterials.size(), 2u);
    EXPECT_EQ(bg->lodMaterials[0].defaultShader, "Vorlen/WorldShader");
    EXPECT_EQ(bg->lodMaterials[0].lodShader, "Vorlen/WorldShader_Cheap");
    EXPECT_EQ(bg->lodMaterials[1].lodShader, "Vorlen/WorldShaderBeat_Cheap");
    ExpectColor(bg->defaultFogColor, pink, "defaultFogColor");
}

} // namespace
