/*
 * Drives the main menu's level carousel frame by frame with rigged levels, hand-fed touches and a
 * recorded list of scene loads. A tap, a drag or the stored index picks the page; labels, dots and
 * animators follow quickly, while the background is exchanged behind a transition of tinted tiles.
 * Open pushes the menu, runs its first transition to the end and clears the load list, so what a
 * test finds there afterwards came from its own actions. Tables of cases cover taps, drags and the
 * Play button; single tests cover reopening, relabelling, out-of-range indices and quitting.
 */
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/WidgetRig.h"

namespace {

class MainMenuTest : public MenusRig {
protected:
    Menu_MainMenu* menu = nullptr;
    UIManager* ui = nullptr;
    engine::Animator *menuAnim = nullptr, *next = nullptr, *prev = nullptr, *perfect = nullptr;
    engine::Transform* camera = nullptr;
    std::vector<engine::Transform*> tiles;
    std::shared_ptr<engine::Material> tint;
    double now = 0;

    void SetUp() override {
        MenusRig::SetUp();
        engine::Screen::dpi = 96; // drag factor 2
        gm->levels[0].percentageCompleted = 0.57f;
        gm->levels[0].diamondsCollected = 4;
        gm->levels[0].crownsCollected = 1;
        gm->levels[0].perfectRunCompleted = true;
        gm->levels[2].notYetAvailable = true;
        gm->SwitchedLanguage();

        menu = MakeScreen<Menu_MainMenu>("MainMenu", "MENU_MAINMENU");
        // A plain menu under this id gives Play a screen to push without building the in-game one.
        MakeScreen<Menu>("Ingame", "MENU_INGAME");
        menuAnim = MakeAnimator("MenuAnimator", {"FollowState", "NotAvailableState"});
        next = MakeAnimator("Next", {"Active"});
        prev = MakeAnimator("Previous", {"Active"});
        perfect = MakeAnimator("Perfect", {"Active"});
        menu->menuAnimator = menuAnim;
        menu->nextButton = next;
        menu->previousButton = prev;
        menu->perfectRunIcon = perfect;
        menu->levelLabel = MakeText("Level", menu->gameObject());
        menu->percentLabel = MakeText("Percent", menu->gameObject());
        menu->collectablesLabel = MakeText("Collectables", menu->gameObject());
        auto* dots = engine::GameObject::Create("Dots");
        dots->transform()->SetParent(menu->transform(), false);
        auto* dot = engine::GameObject::Create("Dot");
        dot->transform()->SetParent(dots->transform(), false);
        menu->levelDotTemplate = dot->AddComponent<Menu_MainMenu_LevelDot>();
        camera = engine::GameObject::Create("MenuCamera")->transform();
        menu->cameraTransform = camera;
        // The three tiles share one material, so a single alpha can be read for the whole cover.
        tint = std::make_shared<engine::Material>();
        for (float x : {-20.0f, 0.0f, 20.0f}) {
            auto* tile = engine::GameObject::Create("Tile");
            tile->transform()->localPosition = {x, 5, 1};
            tile->AddComponent<engine::MeshRenderer>()->sharedMaterials = {tint};
            menu->transitionHexagons.push_back({tile->transform(), 0});
            tiles.push_back(tile->transform());
        }
        // |x|: the same offset for a drag of either sign.
        menu->scrollCurve = engine::AnimationCurve({{-1, 1, -1, -1}, {0, 0, -1, 1}, {1, 1, 1, 1}});
        auto* rate = engine::GameObject::Create("Rate");
        rate->transform()->SetParent(menu->transform(), false);
        menu->rateRoot = rate;
        ui = MakeUI();
    }

    // Input pushed before a call is taken in by BeginFrame and so reaches the Tick of the same
    // frame. With the two swapped it would be seen a frame late, and the drag checks, which count
    // single frames, would no longer fit.
    void Frame(float dt = 1.0f / 60.0f) {
        Step(dt);
        now += dt;
        engine::Input::BeginFrame(now);
        ui->Tick();
        Settle(1);
    }
    void Frames(float seconds) {
        // Adding 0.5 rounds to the nearest count, so a product just below a whole number loses no
        // frame: 0.15 s gives 9 frames, 1.5 s gives 90.
        for (int i = 0, n = static_cast<int>(seconds * 60.0f + 0.5f); i < n; ++i) Frame();
    }
    // Opens the menu and lets its first transition finish.
    void Open() {
        ui->PushIn("MENU_MAINMENU");
        Frames(1.5f);
        loads.clear();
    }
    // Lists the selected dots by index, so comparing with a one-element vector proves both that
    // the right dot is on and that no other is. Entries without a dot are passed over.
    std::vector<int> SelectedDots() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < menu->levels.size(); ++i)
            if (menu->levels[i].levelDot && menu->levels[i].levelDot->selected) out.push_back(static_cast<int>(i));
        return out;
    }
};

// The rig's three levels and one entry with a null level make four. No page has index -100, so
// even the first page counts as not loaded and its transition must run.
TEST_F(MainMenuTest, OneEntryPerLevelPlusTheFollowEntryAndTheFirstOpeningCoversAndSwitches) {
    ui->PushIn("MENU_MAINMENU");
    ASSERT_EQ(menu->levels.size(), 4u);
    EXPECT_EQ(menu->levels[3].level, nullptr);
    EXPECT_FALSE(menu->levelDotTemplate->gameObject()->activeSelf());
    EXPECT_TRUE(menu->transitionIn) << "loadedBackgroundIndex starts at -100";
    EXPECT_EQ(menu->levelLabel->text, "First");
    EXPECT_EQ(menu->percentLabel->text, "57%");
    EXPECT_EQ(menu->collectablesLabel->text, "<sprite name=diamond> 4   <sprite name=crown> 1");
    EXPECT_TRUE(perfect->GetBool("Active"));
    EXPECT_TRUE(menu->rateRoot->activeSelf());
    EXPECT_EQ(SelectedDots(), std::vector<int>{0});

    // Half at 0.15 s means full cover at about 0.3 s if it grows evenly. One frame is then about
    // 0.056 of the way, so the tolerance of 0.06 allows for a frame either way. By 0.35 s the
    // cover is complete and the background has been loaded.
    Frames(0.15f); // half covered
    EXPECT_NEAR(tint->GetColor("_TintColor").a, 0.5f, 0.06f);
    EXPECT_FLOAT_EQ(tiles[1]->localPosition.y, 0.0f);
    EXPECT_FLOAT_EQ(tiles[1]->localPosition.x, 0.0f);
    EXPECT_NEAR(tiles[1]->localScale.x, 0.5f, 0.06f);
    Frames(0.2f);
    EXPECT_FALSE(menu->transitionIn);
    EXPECT_EQ(loads, std::vector<std::string>{"Background_01"});
    Frames(1.0f);
    EXPECT_FLOAT_EQ(tiles[0]->localScale.x, 0.0f) << "uncovered tiles shrink away";
    EXPECT_FLOAT_EQ(tint->GetColor("_TintColor").a, 0.0f);
}

// One row of taps from page 0, with the state expected right after the last tap and the background
// and stored level expected once things have settled. A row that names no background expects no
// load.
struct CarouselCase {
    const char* name;
    std::vector<int> taps; // +1 Next, -1 Previous
    int index;
    bool follow, notAvailable, nextShown, previousShown;
    const char* background; // loaded once the transition has settled
    int lastPlayed; // the follow entry records no level
};

// Page 3 is the follow entry, so a fourth Next has nowhere to go. The way there passes pages 1 and
// 2 for a frame each and still expects 0 as the last level, so merely passing a page must not
// record it. There and back ends on page 0, whose background Open has already loaded.
const CarouselCase kCarousel[] = {
    {"NextOnce", {1}, 1, false, false, true, true, "Background_02", 1},
    {"ToTheNotAvailableLevel", {1, 1}, 2, false, true, true, true, "Background_03", 2},
    {"ToTheFollowEntry", {1, 1, 1}, 3, true, false, false, true, "Background_ComingSoon", 0},
    {"NextOnTheFollowEntryDoesNothing", {1, 1, 1, 1}, 3, true, false, false, true, "Background_ComingSoon", 0},
    {"PreviousOnTheFirstDoesNothing", {-1}, 0, false, false, true, false, "", 0},
    {"ThereAndBackKeepsTheLoadedBackground", {1, -1}, 0, false, false, true, false, "", 0},
};

class CarouselTest : public MainMenuTest, public ::testing::WithParamInterface<CarouselCase> {};

TEST_P(CarouselTest, SettlesOnThePageAndSwitchesItsBackground) {
    const CarouselCase& c = GetParam();
    Open();
    for (int tap : c.taps) {
        if (tap > 0) menu->OnClickNext();
        else menu->OnClickPrevious();
        Frame();
    }
    EXPECT_EQ(menu->currentIndex, c.index);
    EXPECT_EQ(menuAnim->GetBool("FollowState"), c.follow);
    EXPECT_EQ(menuAnim->GetBool("NotAvailableState"), c.notAvailable);
    EXPECT_EQ(next->GetBool("Active"), c.nextShown);
    EXPECT_EQ(prev->GetBool("Active"), c.previousShown);
    EXPECT_EQ(SelectedDots(), std::vector<int>{c.index});
    Frames(1.5f);
    if (*c.background) {
        ASSERT_FALSE(loads.empty());
        EXPECT_EQ(loads.back(), c.background);
    } else {
        EXPECT_TRUE(loads.empty());
    }
    EXPECT_EQ(stats->lastLevelPlayed(), c.lastPlayed);
    EXPECT_EQ(gm->loadedBackground.name(), *c.background ? c.background : "Background_01");
}

INSTANTIATE_TEST_SUITE_P(Pages, CarouselTest, ::testing::ValuesIn(kCarousel),
                         [](const auto& p) { return std::string(p.param.name); });

// The offset is checked while the finger is down, the index after its release. Each drag starts on
// page 1, which has neighbours on both sides. At -270 pixels the offset is 2 * 270 / 1080 = 0.5,
// beyond a quarter, so the page becomes 2; at -135 it is exactly 0.25, which does not exceed the
// limit, so the page stays.
struct DragCase {
    const char* name;
    float dx; // pixels, finger end minus start
    float offset;
    int index;
};

// Screen 1080 wide, drag factor 2: the offset is 2 * |dx| / 1080, signed against the drag.
const DragCase kDrags[] = {
    {"LeftSelectsNext", -270, 0.5f, 2},
    {"RightSelectsPrevious", 270, -0.5f, 0},
    {"ExactlyAQuarterLeftStays", -135, 0.25f, 1},
    {"ExactlyAQuarterRightStays", 135, -0.25f, 1},
    {"ShortDragStays", -50, 50.0f / 540.0f, 1},
};

class DragTest : public MainMenuTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, OffsetBeyondAQuarterChangesThePage) {
    const DragCase& c = GetParam();
    // Stored before Open, because the menu takes its first page from this value.
    stats->lastLevelPlayed(1);
    Open();
    ASSERT_EQ(menu->currentIndex, 1);
    ASSERT_FALSE(menu->loadingScene);
    engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, {540, 800});
    Frame();
    engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, {540 + c.dx, 800});
    Frame();
    EXPECT_FLOAT_EQ(menu->camOffset, c.offset);
    engine::Input::PushTouch(engine::InputEventType::TouchUp, 0, {540 + c.dx, 800});
    Frame();
    EXPECT_FLOAT_EQ(camera->localPosition.x, c.offset) << "the camera follows a frame later";
    Frame();
    EXPECT_EQ(menu->currentIndex, c.index);
}

INSTANTIATE_TEST_SUITE_P(Drags, DragTest, ::testing::ValuesIn(kDrags),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainMenuTest, ReleasedOffsetSpringsBackWithoutOvershoot) {
    Open();
    // The first frame takes 0.2 down to 0.1. The second is ten times as long, so an unlimited step
    // would carry the offset past zero; it has to stop at exactly 0.
    menu->camOffset = 0.2f;
    Frame(0.005f);
    EXPECT_NEAR(menu->camOffset, 0.1f, 1e-5f);
    Frame(0.05f);
    EXPECT_FLOAT_EQ(menu->camOffset, 0.0f);
}

struct PlayCase {
    const char* name;
    int page;
    bool plays;
};

const PlayCase kPlays[] = {{"AvailableLevel", 1, true}, {"NotYetAvailable", 2, false}, {"FollowEntry", 3, false}};

class PlayTest : public MainMenuTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayTest, PlaySelectsAndLoadsTheLevelAndPushesTheInGameMenu) {
    const PlayCase& c = GetParam();
    Open();
    for (int i = 0; i < c.page; ++i) menu->OnClickNext();
    Frames(1.5f);
    loads.clear();
    menu->OnClickPlay();
    Frames(0.1f);
    EXPECT_EQ(menu->clickedPlay, c.plays);
    if (c.plays) {
        // The level and scene are fixed because AvailableLevel, on page 1, is the one row that
        // plays; another playable row would need its own expected values.
        EXPECT_EQ(gm->GetSelectedLevel(), &gm->levels[1]);
        EXPECT_EQ(loads, std::vector<std::string>{"Level_02"});
        EXPECT_EQ(ui->GetActiveMenu().menuID, "MENU_INGAME");
        EXPECT_FLOAT_EQ(camera->localPosition.x, 0.0f);
    } else {
        EXPECT_TRUE(loads.empty());
        EXPECT_EQ(ui->GetActiveMenu().menuID, "MENU_MAINMENU");
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, PlayTest, ::testing::ValuesIn(kPlays),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainMenuTest, ReopensOnTheLastLevelPlayedWithoutATransitionWhenItsBackgroundIsLoaded) {
    Open();
    menu->OnClickNext();
    Frames(1.5f);
    menu->OnClickPlay();
    Frames(0.1f);
    ASSERT_EQ(ui->GetActiveMenu().menuID, "MENU_INGAME");
    // The background of page 1 was loaded before Play, so with the list cleared here the reopened
    // menu must add no load, start no transition and have taken back the flag that Play set.
    loads.clear();
    ui->PushIn("MENU_MAINMENU");
    Frames(0.1f);
    EXPECT_EQ(ui->GetActiveMenu().menuID, "MENU_MAINMENU");
    EXPECT_EQ(menu->currentIndex, 1);
    EXPECT_FALSE(menu->clickedPlay);
    EXPECT_FALSE(menu->transitionIn);
    EXPECT_TRUE(loads.empty());
}

TEST_F(MainMenuTest, StatsUpdateAndLanguageChangeRelabelWithoutATransition) {
    Open();
    // 99.9 rounds to 100; cutting off the fraction would give 99%.
    gm->levels[0].percentageCompleted = 0.999f;
    gm->levels[0].diamondsCollected = 9;
    gm->LevelStatsUpdated.Invoke();
    EXPECT_EQ(menu->percentLabel->text, "100%") << "nearest whole percent";
    EXPECT_EQ(menu->collectablesLabel->text, "<sprite name=diamond> 9   <sprite name=crown> 1");
    localization.tables["de"] = {{"LEVEL1", "Erste"}};
    localization.current = "de";
    gm->SwitchedLanguage();
    EXPECT_EQ(menu->levelLabel->text, "Erste");
    EXPECT_FALSE(menu->transitionIn);
}

TEST_F(MainMenuTest, RateHidesItsButtonAndAsksNow) {
    Open();
    menu->OnClickRate();
    EXPECT_FALSE(menu->rateRoot->activeSelf());
    EXPECT_EQ(links.forcedShows, 1);
}

// The entries run from 0 to 3, so 57 is held to 3, the follow entry, and -4 to 0. Setup is called
// directly the second time to read the stored index again without reopening the menu.
TEST_F(MainMenuTest, ADamagedLastLevelIndexOpensTheFirstPage) {
    stats->lastLevelPlayed(57);
    Open();
    EXPECT_EQ(menu->currentIndex, 3) << "clamped to the last entry";
    stats->lastLevelPlayed(-4);
    menu->Setup();
    EXPECT_EQ(menu->currentIndex, 0);
}

} // namespace

namespace {

TEST_F(MainMenuTest, BackQuitsTheApplication) {
    Open();
    // The request belongs to the application, not to the menu, so this makes sure that none is
    // left from before the key.
    ASSERT_FALSE(engine::Application::IsQuitRequested());
    engine::Input::PushKey(engine::InputEventType::KeyDown, engine::KeyCode::Escape);
    Frame();
    EXPECT_TRUE(engine::Application::IsQuitRequested());
    engine::Application::Shutdown(); // forgets the request
}

} // namespace
