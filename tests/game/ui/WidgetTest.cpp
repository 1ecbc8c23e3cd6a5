/*
 * Checks the small UI components one at a time on top of the manager rig: fallback fonts, the
 * achievement banner, helpers that follow the screen's shape, the button hit zone and the popup
 * triangles. The tests fill in a component's fields first and then run its start-up or update
 * methods by hand, so the result depends on no frame loop. Language changes and achievements go
 * through the real managers, which shows that the widgets listen to them. A last test, built only
 * with the GL renderer, reads the sprite atlas image itself.
 */
#include <gtest/gtest.h>

#include "engine/input/Screen.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "game/ui/AchievementBanner.h"
#include "game/ui/AspectPositionChanger.h"
#include "game/ui/ButtonHitZone.h"
#include "game/ui/EmptyButton.h"
#include "game/ui/FontHandler.h"
#include "game/ui/OffsetOrientationiPhoneX.h"
#include "game/ui/PopupFadeParticles.h"
#include "game/ui/ScaleWithScreen.h"
#include "game/ui/WidgetRig.h"
#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/PngImage.h"
#endif

namespace {

class WidgetTest : public MenusRig {};

// ---- fallback font

TEST_F(WidgetTest, JapaneseGetsItsFallbackFontAsTheOnlyOneAndOtherLanguagesNone) {
    auto main = engine::Font::LoadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(main) << "DejaVu Sans is installed by scripts/setup.sh";
    // The base font must lack this character, or the later lookup would succeed without any
    // fallback and prove nothing.
    ASSERT_FALSE(main->HasCharacter(U'日'));
    auto* handler = engine::GameObject::Create("Fonts")->AddComponent<FontHandler>();
    handler->fontAsset = main;
    // The keys are upper case while the current language is lower case, so the match has to bridge
    // that. Japanese is listed twice, and the test expects one font in the end, the one that
    // exists.
    handler->fontFallbacks = {{"DE", "Missing"}, {"JA", "NotoSansCJK"}, {"JA", "Missing"}};
    main->fallbackFonts.push_back(main); // left over from elsewhere; the handler replaces the list

    localization.current = "ja";
    handler->Start();
    ASSERT_EQ(main->fallbackFonts.size(), 1u);
    EXPECT_EQ(engine::Resources::PathOf(main->fallbackFonts[0].get()), "UI/Fonts/NotoSansCJK");
    const engine::Font::Glyph* g = main->GetGlyph(U'日', 24);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->font, main->fallbackFonts[0].get()) << "the character comes from the fallback";

    localization.current = "en";
    // Start is not called again. The handler has to learn of the new language through the game
    // manager and drop the Japanese font.
    gm->SwitchedLanguage();
    EXPECT_TRUE(main->fallbackFonts.empty());

    localization.current = "de"; // listed, but its font does not exist: no fallback, one warning
    gm->SwitchedLanguage();
    EXPECT_TRUE(main->fallbackFonts.empty());
    EXPECT_TRUE(Logged("UI/Fonts/Missing"));
}

// ---- achievement banner

class BannerTest : public WidgetTest {
protected:
    AchievementBanner* banner = nullptr;
    engine::Animator* anim = nullptr;
    engine::Image *iconA = nullptr, *iconB = nullptr;

    void SetUp() override {
        // The base SetUp comes first because the banner's Start needs the service manager to exist
        // in order to receive its achievements.
        WidgetTest::SetUp();
        banner = engine::GameObject::Create("Banner")->AddComponent<AchievementBanner>();
        anim = MakeAnimator("BannerAnimator", {"Active"}, {"Switch"});
        banner->achievementAnimator = anim;
        banner->achievementTitle = MakeText("Title");
        banner->achievementDesc = MakeText("Desc");
        iconA = engine::GameObject::Create("IconA")->AddComponent<engine::Image>();
        iconB = engine::GameObject::Create("IconB")->AddComponent<engine::Image>();
        banner->achievementIcons = {iconA, iconB};
        banner->Start();
    }
    // What the banner's animation does at its switch point and end.
    void PlayOut() {
        // Stands in for the animation, which has no clips here. The trigger is read like a bool
        // and reset by hand, as the animator would do on taking a transition. The switch point
        // comes before the end, so the texts change before the entry counts as shown.
        if (anim->GetBool("Switch")) {
            anim->ResetTrigger("Switch");
            banner->SwitchInfo();
        }
        banner->AchievementShown();
    }
};

TEST_F(BannerTest, ThreeInOneFrameShowOneAfterAnotherThroughSwitchAndThenHide) {
    banner->AchievementCompleted("One", "first", "UI/Languages/EN");
    banner->AchievementCompleted("Two", "second", "UI/Languages/DE");
    banner->AchievementCompleted("Three", "third", "UI/Missing/Icon");
    EXPECT_TRUE(anim->GetBool("Active"));
    // The first entry appears through Active alone. Switch is needed only to pass from one shown
    // entry to the next.
    EXPECT_FALSE(anim->GetBool("Switch"));
    EXPECT_TRUE(banner->showingAchievement);
    EXPECT_EQ(banner->achievementTitle->text, "One");
    EXPECT_EQ(banner->achievementDesc->text, "first");
    EXPECT_EQ(engine::Resources::PathOf(iconA->overrideSprite.get()), "UI/Languages/EN");
    EXPECT_EQ(iconA->overrideSprite, iconB->overrideSprite);

    banner->AchievementShown();
    EXPECT_TRUE(anim->GetBool("Switch"));
    PlayOut(); // the switch shows "Two", then it ends
    // The entry on display stays in the queue until it has been shown. Three were added and two
    // have ended by now, so only the third is left, and the next PlayOut empties the queue and
    // hides the banner.
    EXPECT_EQ(banner->achievementQueue.size(), 1u);
    EXPECT_EQ(banner->achievementTitle->text, "Three");
    EXPECT_FALSE(iconA->overrideSprite) << "a missing icon leaves no earlier picture";
    EXPECT_TRUE(anim->GetBool("Active"));
    PlayOut();
    EXPECT_FALSE(anim->GetBool("Active"));
    EXPECT_TRUE(banner->achievementQueue.empty());
    EXPECT_FALSE(banner->showingAchievement);
}

TEST_F(BannerTest, ReachedAchievementsOfTheGameServiceFeedTheBanner) {
    // The banner title is the text found under the achievement's id, so the table needs this entry
    // before the achievement is completed.
    localization.tables["en"]["ACHIEVEMENT_LEVEL1"] = "Cleared";
    gm->SelectLevel(&gm->levels[0], false);
    gsm->CompleteAchievement("ACHIEVEMENT_LEVEL1", true);
    gsm->CompleteAchievement("ACHIEVEMENT_LEVEL1", true); // once only
    ASSERT_EQ(banner->achievementQueue.size(), 1u);
    EXPECT_EQ(banner->achievementTitle->text, "Cleared");
    EXPECT_EQ(banner->achievementQueue[0].path, GameServiceManager::IconPath(GameServiceManager::AchievementType::CompleteLevel));
}

// ---- screen-shape helpers

struct AspectCase {
    int width, height;
    bool wide;
};

// A screen not sized yet (height 0) counts as a narrow one.
const AspectCase kAspects[] = {{1920, 1080, false}, {2160, 1080, true}, {1080, 1920, false}, {3000, 1000, true}, {1920, 0, false}};

class AspectTest : public WidgetTest, public ::testing::WithParamInterface<AspectCase> {};

// The quotient is cut to a whole number, and 2 or more means wide: 2160 / 1080 is 2 and 3000 /
// 1000 is 3, but 1920 / 1080 gives 1 and 1080 / 1920 gives 0.
TEST_P(AspectTest, WholeNumberQuotientPicksThePosition) {
    const AspectCase& c = GetParam();
    engine::Screen::SetResolution(c.width, c.height);
    // Set once more directly, so that the case with height 0 reaches the component whatever
    // SetResolution makes of such a value.
    engine::Screen::height = c.height;
    auto* go = engine::GameObject::Create("Panel");
    go->AddComponent<engine::RectTransform>();
    auto* changer = go->AddComponent<AspectPositionChanger>();
    changer->lowAspectPos = {10, 20};
    changer->wideAspectPos = {30, 40};
    // Called by hand after both positions are filled in, because the choice is made from the
    // values present at that moment.
    changer->Awake();
    const engine::Vector2 want = c.wide ? engine::Vector2{30, 40} : engine::Vector2{10, 20};
    EXPECT_EQ(go->GetComponent<engine::RectTransform>()->anchoredPosition, want);
}

INSTANTIATE_TEST_SUITE_P(Screens, AspectTest, ::testing::ValuesIn(kAspects));

TEST_F(WidgetTest, ScaleWithScreenWidensByTheAspectLessAThird) {
    engine::Screen::SetResolution(1920, 1080);
    auto* go = engine::GameObject::Create("Wide");
    go->transform()->localScale = {2, 3, 4};
    go->AddComponent<ScaleWithScreen>()->Start();
    // 1920 / 1080 is about 1.778, less 0.33 is 1.448, so a width scale of 2 becomes about 2.896.
    // Height and depth keep their values.
    EXPECT_FLOAT_EQ(go->transform()->localScale.x, 2 * (1920.0f / 1080.0f - 0.33f));
    EXPECT_FLOAT_EQ(go->transform()->localScale.y, 3);
    EXPECT_FLOAT_EQ(go->transform()->localScale.z, 4);
}

TEST_F(WidgetTest, HitZoneForwardsDownUpAndClickToTheButton) {
    auto* go = engine::GameObject::Create("Play");
    go->AddComponent<engine::RectTransform>()->sizeDelta = {100, 50};
    auto* button = go->AddComponent<engine::Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // While the object is inactive the new component does not start, which leaves time to set its
    // size. Activating it afterwards creates the child zone from the final 300 by 200.
    go->SetActive(false); // fields first, as a scene file sets them
    auto* zone = go->AddComponent<ButtonHitZone>();
    zone->width = 40;
    zone->OnValidate();
    EXPECT_FLOAT_EQ(zone->width, 100) << "never smaller than the button";
    zone->width = 300;
    zone->height = 200;
    go->SetActive(true);
    engine::Transform* child = go->transform()->Find("Button Hit Zone");
    ASSERT_NE(child, nullptr);
    auto* rect = child->gameObject()->GetComponent<engine::RectTransform>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->sizeDelta, (engine::Vector2{300, 200}));
    EXPECT_NE(child->gameObject()->GetComponent<EmptyButton>(), nullptr);
    std::vector<engine::UIQuad> quads;
    child->gameObject()->GetComponent<EmptyButton>()->BuildQuads(quads);
    // The zone takes pointer events but adds nothing to the picture.
    EXPECT_TRUE(quads.empty());
    engine::PointerEventData data;
    // A full press sends three events, and together they must count as one click, not one for each
    // event forwarded.
    for (auto type : {engine::EventTriggerType::PointerDown, engine::EventTriggerType::PointerUp,
                      engine::EventTriggerType::PointerClick})
        engine::ExecuteEvents::Execute(child->gameObject(), type, data);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, NotchOffsetsRemoveThemselves) {
    auto* c = engine::GameObject::Create("Notch")->AddComponent<OffsetOrientationiPhoneX>();
    EXPECT_FLOAT_EQ(c->updateInterval, 1);
    c->Start();
    // Start only asks for the removal. The object still exists at this point, so the pointer can
    // be read.
    EXPECT_TRUE(c->IsDestroyRequested());
}

// ---- popup triangles

TEST_F(WidgetTest, TrianglesBurstOutWhileActiveAndFoldBackWhenNot) {
    auto* root = engine::GameObject::Create("Fade");
    auto* fade = root->AddComponent<PopupFadeParticles>();
    for (float x : {1.0f, -2.0f}) {
        auto* t = engine::GameObject::Create("Tri");
        t->transform()->SetParent(root->transform(), false);
        t->transform()->localPosition = {x, 1, 0};
        t->AddComponent<engine::MeshRenderer>();
    }
    fade->Setup();
    ASSERT_EQ(fade->triangles.size(), 2u);
    // A reference into the vector, so the list of triangles must not change while the test uses
    // it.
    const auto& tri = fade->triangles[1];
    // The start lies at twice the position placed in the scene, and the target is that position
    // itself: (-2, 1, 0) starts from (-4, 2, 0).
    EXPECT_EQ(tri.startPos, (engine::Vector3{-4, 2, 0}));
    EXPECT_EQ(tri.targetPos, (engine::Vector3{-2, 1, 0}));
    EXPECT_EQ(tri.startScale, (engine::Vector3{0, 0.2f, 0}));
    // The target scale is checked against limits and not against one value; 0.5 and 2 bound it.
    EXPECT_GE(tri.targetScale.x, 0.5f);
    EXPECT_LE(tri.targetScale.y, 2.0f);
    fade->Start();
    engine::Transform* t1 = tri.triangle.get();
    EXPECT_EQ(t1->localScale, engine::Vector3::zero());

    fade->tweenCurve = engine::AnimationCurve({{0, 1, -1, -1}, {1, 0, -1, -1}}); // 1 -> 0 over a second
    fade->trianglesActive = true;
    Step(0.5f);
    fade->Update(); // a = 1: the start pose, the clock runs
    EXPECT_EQ(t1->localPosition, tri.startPos);
    fade->Update(); // a = 0.5
    // The curve value a blends from target to start: -2 + 0.5 * (-4 - -2) = -3. While opening, the
    // pose is taken before the clock moves on, so the first update shows time 0 and this one shows
    // 0.5.
    EXPECT_NEAR(t1->localPosition.x, -3, 1e-4);
    fade->Update(); // a = 0: the target pose; the clock stops
    EXPECT_NEAR(t1->localPosition.x, -2, 1e-4);
    EXPECT_NEAR(t1->localScale.x, tri.targetScale.x, 1e-4);
    fade->Update();
    // One more update after the end must not push the timer past the curve's last key at 1.
    EXPECT_FLOAT_EQ(fade->timer, 1.0f);

    fade->trianglesActive = false;
    Step(0.1f);
    // On the way back the clock moves before the pose is taken, and faster: a step of 0.1 s takes
    // the timer from 1 to 0.5.
    fade->Update(); // timer 0.5, a = 0.5: halfway back
    EXPECT_NEAR(fade->timer, 0.5f, 1e-5);
    EXPECT_NEAR(t1->localPosition.x, -3, 1e-4);
}

#ifdef VORLEN_HAVE_GL_RENDERER
// Labels and icons are centred on their button's rectangle, so the button's face (without the
// lip and shadow under it) lies centred in its sprite, and so does the panel's.
TEST(UiArt, TheFacesOfButtonsAndPanelsAreCentredInTheirSprites) {
    engine::SpriteAtlas& atlas = engine::SpriteAtlas::Default();
    engine::gl::Image image;
    std::string why;
    ASSERT_TRUE(engine::gl::ReadPng(engine::Resources::ResolveFile(atlas.texture()), image, &why)) << why;
    for (const char* name : {"button", "panel"}) {
        std::shared_ptr<engine::Sprite> sprite = atlas.Get(name);
        ASSERT_TRUE(sprite) << name;
        const engine::Rect r = sprite->textureRect;
        const int x = static_cast<int>(r.x + r.width / 2);
        // The sprite rectangle counts y from the bottom of the image, the pixel rows from the top.
        // In an image 100 high, a rectangle at y = 10 with height 20 starts at row 70.
        const int top = image.height - static_cast<int>(r.y + r.height);
        // Only the middle column is scanned. Alpha of 250 or more counts as the face, so a
        // translucent shadow is left out, and -1 means that no such pixel was found.
        int first = -1, last = -1;
        for (int y = top; y < top + static_cast<int>(r.height); ++y)
            if (image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] >= 250) {
                if (first < 0) first = y;
                last = y;
            }
        ASSERT_GE(first, 0) << name << ": no opaque face";
        // Rows 0 to h - 1 have their middle at h / 2 - 0.5, for example 9.5 for 20 rows. The face
        // may be off by one pixel.
        EXPECT_NEAR((first + last) * 0.5f - static_cast<float>(top), r.height * 0.5f - 0.5f, 1.0f)
            << name << ": the face spans rows " << first - top << ".." << last - top << " of " << r.height;
    }
}
#endif

} // namespace
