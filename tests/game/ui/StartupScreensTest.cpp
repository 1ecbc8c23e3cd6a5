/*
 * Checks the start-up scene as players get it: the carousel's tile transition, the popups and
 * their triangles, button sizes, clicks and links, captions and window frames. Each test gets a
 * fresh engine opened at the main menu with fake platform services, then presses buttons or calls
 * menu methods and runs frames by hand. The fixture records warnings and scene loads from the
 * start of the scene on, so a test can ask what was logged and in which frame a scene arrived.
 * Many expectations are exact counts or sizes of the authored scene, and have to change together
 * with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIQuery.h"
#include "game/frame/ManagerSlots.h"
#include "game/persistence/PlayerStats.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/PopupFadeParticles.h"
#include "game/ui/LocalizedLabel.h"
#include "game/ui/Popup_Achievements.h"
#include "game/ui/ScreenStates.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"

namespace {

// The shipped start-up scene on the headless loop, opened at the main menu.
class StartupScreensTest : public ::testing::Test {
protected:
    // A member, so it exists before SetUp runs and the scene finds its services when it loads.
    FakePlatform fakes;
    std::vector<std::string> warnings;
    std::vector<std::pair<std::string, std::int64_t>> loaded; // scene, frame
    // Kept so that TearDown can take the handler off again; the handler captures this fixture.
    engine::Event<engine::Scene, engine::LoadSceneMode>::Token loadToken = 0;
    UIManager* ui = nullptr;
    Menu_MainMenu* menu = nullptr;

    void SetUp() override {
        Reset();
        // Installed after Reset and before the scene opens, so `warnings` holds what this start-up
        // logs and nothing from clearing away the previous test. The comparison relies on the
        // levels being ordered by severity.
        engine::Log::SetSink([this](engine::LogLevel l, std::string_view s) {
            if (l >= engine::LogLevel::warning) warnings.emplace_back(s);
        });
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        loadToken = engine::SceneManager::sceneLoaded().Subscribe(
            [this](engine::Scene s, engine::LoadSceneMode) { loaded.emplace_back(s.name(), engine::Time::frameCount); });
        ASSERT_NO_FATAL_FAILURE(OpenStartupAtMainMenu(ui));
        menu = dynamic_cast<Menu_MainMenu*>(ui->GetActiveMenu().menu.get());
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override {
        // The handler goes before the engine is reset, so no scene event can reach it during the
        // shutdown. The log sink captures the fixture too, and is removed last so that messages
        // from Reset still have somewhere to go.
        engine::SceneManager::sceneLoaded().Unsubscribe(loadToken);
        Reset();
        engine::Log::SetSink(nullptr);
    }
    static void Reset() { ResetHeadlessGame(); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }
    // Until the carousel's transition has run out.
    void Settle() {
        // The transition has two halves: `transitionIn` is true while the tiles cover the view,
        // and afterwards the timer runs up to its duration. Both must be over for the carousel to
        // be at rest. The limit of 300 frames is five seconds at 60 frames a second.
        for (int i = 0; i < 300 && (menu->transitionIn || menu->transitionTimer < menu->transitionDuration); ++i) Frames(1);
        ASSERT_FALSE(menu->transitionIn);
    }
    std::vector<float> Scales() const {
        std::vector<float> out;
        // A missing tile counts as -1, which matches neither the 0 of an uncovered view nor the 1
        // of a covered one, so the comparisons in the tests catch it.
        for (const auto& t : menu->transitionHexagons) out.push_back(t.tile ? t.tile->localScale.x : -1.0f);
        return out;
    }
    bool Warned(const std::string& part) const {
        return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(part) != std::string::npos; });
    }
};

TEST_F(StartupScreensTest, TheTransitionTilesAreAuthoredHexagonsSharingOneMaterial) {
    // The message is only evaluated when the expectation fails, and then at least one warning
    // matched, so front() has an element to return.
    EXPECT_FALSE(Warned("Transition") || Warned("Hexagon") || Warned("mesh")) << warnings.front();
    ASSERT_EQ(menu->transitionHexagons.size(), 77u);
    ASSERT_TRUE(menu->transitionMaterial);
    EXPECT_EQ(menu->transitionMaterial->shader(), "Vorlen/Transparent");
    // Low enough for the first tile to pass. Neighbours may share the same x + z, since the check
    // allows equal values.
    float last = -1e9f;
    for (const auto& t : menu->transitionHexagons) {
        ASSERT_TRUE(t.tile);
        EXPECT_EQ(t.tile->parent()->gameObject()->name, "Transition");
        const float order = t.tile->localPosition.x + t.tile->localPosition.z;
        EXPECT_GE(order, last) << "tiles run by local x + z, as the set-up tool orders them";
        last = order;
        EXPECT_GE(t.tile->localPosition.x, -20.0f);
        EXPECT_LE(t.tile->localPosition.x, 20.0f);
        auto* filter = t.tile->gameObject()->GetComponent<engine::MeshFilter>();
        ASSERT_NE(filter, nullptr);
        std::shared_ptr<engine::Mesh> mesh = filter->mesh();
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(mesh->IsValid());
        EXPECT_EQ(mesh->vertices.size(), 7u) << "a centre and six corners";
        // Six triangles around the centre with three indices each make 18.
        EXPECT_EQ(mesh->triangles.size(), 18u);
        auto* renderer = t.tile->gameObject()->GetComponent<engine::MeshRenderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->sharedMaterial(), menu->transitionMaterial) << "one tint fades every tile";
    }
    // The set-up tool finds the same tiles in the same order.
    std::vector<engine::Transform*> authored;
    // Plain pointers are saved first because SetupTransition fills the list anew; comparing them
    // shows that the very same objects come back in the same places, not just equal ones.
    for (const auto& t : menu->transitionHexagons) authored.push_back(t.tile.get());
    menu->SetupTransition();
    ASSERT_EQ(menu->transitionHexagons.size(), authored.size());
    for (std::size_t i = 0; i < authored.size(); ++i) EXPECT_EQ(menu->transitionHexagons[i].tile.get(), authored[i]) << i;
}

TEST_F(StartupScreensTest, APageChangeGrowsTheTilesSwitchesTheBackgroundWhileCoveredAndUncovers) {
    // Opening the menu may leave a transition under way, and the scales are only 0 once it is
    // over.
    Settle();
    for (float s : Scales()) ASSERT_FLOAT_EQ(s, 0.0f) << "uncovered at rest";
    GameManager* gm = GameManager::Instance;
    ASSERT_EQ(gm->GetLastLevelPlayed(), 0);
    // Scenes loaded by the start-up itself are already in the list; from here on only later
    // entries count.
    const std::size_t loadsBefore = loaded.size();

    menu->OnClickNext();
    // Stays at -1 if the switch never comes within the 60 frames below, which the ASSERT_GT after
    // the loop turns into a failure.
    std::int64_t switchFrame = -1;
    float previousMax = 0;
    bool sawPartlyGrown = false, rightAheadOfLeft = false;
    // The list runs by x + z, so its ends serve as the left and right edge of the tile field.
    const engine::Transform* leftmost = menu->transitionHexagons.front().tile.get();
    const engine::Transform* rightmost = menu->transitionHexagons.back().tile.get();
    for (int i = 0; i < 60 && switchFrame < 0; ++i) {
        Frames(1);
        const std::vector<float> s = Scales();
        const float mx = *std::max_element(s.begin(), s.end());
        // The last level played turning from 0 to 1 marks the moment of the switch. It is tested
        // before the growth checks, and the loop ends there, so those checks apply only to frames
        // in which the view is still being covered.
        if (gm->GetLastLevelPlayed() == 1) {
            switchFrame = engine::Time::frameCount;
            for (float v : s) EXPECT_FLOAT_EQ(v, 1.0f) << "every tile covers the view at the switch";
            EXPECT_FLOAT_EQ(menu->transitionMaterial->GetColor("_TintColor").a, 1.0f);
            break;
        }
        EXPECT_GE(mx, previousMax) << "the tiles only grow while covering";
        previousMax = mx;
        // Proves that the tiles pass through sizes between 0 and 1, because a jump straight to
        // full size would satisfy the other checks.
        sawPartlyGrown |= std::any_of(s.begin(), s.end(), [](float v) { return v > 0 && v < 1; });
        // Moving right, the tiles on the right lead.
        rightAheadOfLeft |= rightmost->localScale.x > leftmost->localScale.x + 0.05f;
        // The left tile may equal the right one, as at the start and the end, but may not be ahead
        // of it by more than rounding.
        EXPECT_LE(leftmost->localScale.x, rightmost->localScale.x + 1e-5f);
    }
    ASSERT_GT(switchFrame, 0) << "the background switch happened";
    EXPECT_TRUE(sawPartlyGrown);
    EXPECT_TRUE(rightAheadOfLeft);
    EXPECT_EQ(loaded.size(), loadsBefore) << "no scene came in before the view was covered";

    // Uncovering: the tint fades while the tiles stay, then they vanish.
    float lastAlpha = 1;
    // The expected length is 0.1 + 0.3 / 0.4 = 0.85 seconds, or 51 frames at 60 a second; the
    // tolerance of 0.05 allows 48 to 54. The limit of 120 only stops a tile that never vanishes
    // from hanging the test.
    int framesToUncover = 0;
    for (; framesToUncover < 120 && Scales().front() > 0; ++framesToUncover) {
        // The tint is read after each frame, including the one in which the tiles vanish, so
        // `lastAlpha` ends as the final value and can be compared with 0.
        Frames(1);
        const float a = menu->transitionMaterial->GetColor("_TintColor").a;
        EXPECT_LE(a, lastAlpha + 1e-6f);
        lastAlpha = a;
    }
    for (float s : Scales()) EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_NEAR(lastAlpha, 0.0f, 1e-5f);
    // 0.1 s pause, then 0.3 s at 0.4 speed.
    EXPECT_NEAR(framesToUncover / 60.0, 0.85, 0.05);
    bool background2 = false;
    for (std::size_t i = loadsBefore; i < loaded.size(); ++i) {
        if (loaded[i].first == "Background_02") background2 = true;
        // A scene may arrive in the switch frame itself, but not earlier, when the tiles still
        // left part of the old background in view.
        EXPECT_GE(loaded[i].second, switchFrame);
    }
    EXPECT_TRUE(background2);
}

TEST_F(StartupScreensTest, TheAchievementsButtonOpensTheViewAndThePopupBackgroundsTrianglesFollowIt) {
    ASSERT_EQ(ui->popupFadeParticles.size(), 1u);
    PopupFadeParticles* triangles = ui->popupFadeParticles[0].get();
    ASSERT_NE(triangles, nullptr);
    ASSERT_EQ(triangles->triangles.size(), 18u);
    for (const auto& t : triangles->triangles) {
        ASSERT_TRUE(t.triangle);
        // Each triangle starts twice as far from the origin as it ends, so a target at x = 3
        // starts at x = 6. The start scale has no width, which keeps it invisible there.
        EXPECT_EQ(t.startPos, t.targetPos * 2.0f);
        EXPECT_EQ(t.startScale, engine::Vector3(0, 0.2f, 0));
        EXPECT_GE(t.targetScale.x, 0.5f);
        EXPECT_LE(t.targetScale.y, 2.0f);
        EXPECT_EQ(t.triangle->localScale, engine::Vector3::zero()) << "hidden before any popup";
    }
    EXPECT_FALSE(triangles->trianglesActive);

    engine::GameObject* button = engine::UIQuery::Find("UI/Menu_MainMenu/Content/AchievementsButton");
    ASSERT_NE(button, nullptr);
    button->GetComponent<engine::Button>()->Press();
    // No frame runs between the press and this check, so the popup has to become the active one
    // within the click itself.
    EXPECT_EQ(ui->GetActivePopupID(), "POPUP_ACHIEVEMENTS");
    auto* view = dynamic_cast<Popup_Achievements*>(ui->GetActivePopup().popup.get());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(GameServiceManager::Instance);
    const std::size_t count = GameServiceManager::Instance->achievements.size();
    EXPECT_EQ(count, 19u);
    int shown = 0;
    // Counts entries that are really visible, meaning that the entry and all its parents are
    // active. All 19 have to be on show at once, with no page turned.
    for (const auto& e : view->entries) shown += e.root && e.root->activeInHierarchy();
    EXPECT_EQ(shown, static_cast<int>(count));
    EXPECT_TRUE(triangles->trianglesActive);

    Frames(60);
    // A reference into the live list, so after the popup closes the same triangle is looked at
    // again without being fetched anew.
    const auto& first = triangles->triangles.front();
    EXPECT_NEAR((first.triangle->localScale - first.targetScale).magnitude(), 0.0f, 1e-4f) << "burst out to their places";
    EXPECT_NEAR((first.triangle->localPosition - first.targetPos).magnitude(), 0.0f, 1e-4f);

    view->OnClickClose();
    Frames(60);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_FALSE(triangles->trianglesActive);
    // Closing brings the triangle to its start scale of (0, 0.2, 0) and not to the zero scale it
    // had before the first popup, hence the comparison with startScale.
    EXPECT_NEAR((first.triangle->localScale - first.startScale).magnitude(), 0.0f, 1e-3f) << "folded back";
}

TEST_F(StartupScreensTest, TheEndScreensAchievementsButtonOpensTheViewToo) {
    // The main menu is the active one here, so the end screen's object is woken by hand; it is not
    // pushed as a menu.
    engine::UIQuery::Find("UI/Menu_Endscreen")->SetActive(true);
    engine::GameObject* button = engine::UIQuery::Find("UI/Menu_Endscreen/Content/AchievementsButton");
    ASSERT_NE(button, nullptr);
    button->GetComponent<engine::Button>()->Press();
    EXPECT_EQ(ui->GetActivePopupID(), "POPUP_ACHIEVEMENTS");
}

TEST_F(StartupScreensTest, SmallButtonsGetTheirHitZones) {
    // A zone is made when its button first wakes, so the screens not yet shown are woken here.
    for (const char* root : {"UI/Menu_Ingame", "UI/Menu_Ingame/Shield/Content", "UI/Popups/Popup_Achievements"})
        engine::UIQuery::Find(root)->SetActive(true);
    // The Next and Previous buttons need no waking above, because the main menu they belong to is
    // already showing.
    for (const char* path : {"UI/Menu_Ingame/Top/PauseButton", "UI/Menu_Ingame/Shield/Content/ShieldButton",
                             "UI/Menu_MainMenu/Content/Next/Content/Button", "UI/Menu_MainMenu/Content/Previous/Content/Button",
                             "UI/Popups/Popup_Achievements/Window/CloseButton"}) {
        SCOPED_TRACE(path);
        engine::GameObject* zone = engine::UIQuery::Find(std::string(path) + "/Button Hit Zone");
        ASSERT_NE(zone, nullptr);
        auto* own = engine::UIQuery::Find(path)->GetComponent<engine::RectTransform>();
        auto* big = zone->GetComponent<engine::RectTransform>();
        ASSERT_NE(big, nullptr);
        // Strictly larger in both directions: a zone that only matched its button would add
        // nothing to the area a finger can hit.
        EXPECT_GT(big->sizeDelta.x, own->rect().width);
        EXPECT_GT(big->sizeDelta.y, own->rect().height);
    }
}

// Every button of the shipped screens clicks; the social and more-games buttons open their
// pages through the link opener.
TEST_F(StartupScreensTest, ButtonsClickAndSocialButtonsOpenTheirPages) {
    struct Row {
        const char* path;
        const char* url; // empty: opens no page
    };
    const Row rows[] = {
        {"UI/Menu_MainMenu/Content/OptionsButton", ""},
        {"UI/Menu_MainMenu/Content/FollowInfo/FacebookButton", "https://example.com/vorlen/facebook"},
        {"UI/Menu_MainMenu/Content/FollowInfo/TwitterButton", "https://example.com/vorlen/twitter"},
        {"UI/Menu_MainMenu/Content/FollowInfo/InstagramButton", "https://example.com/vorlen/instagram"},
        {"UI/Menu_MainMenu/Content/FollowInfo/YoutubeButton", "https://example.com/vorlen/youtube"},
        {"UI/Popup_Options/Window/Social/FacebookButton", "https://example.com/vorlen/facebook"},
        {"UI/Popup_Options/Window/Social/MoreGamesButton", "https://example.com/vorlen/games"},
        {"UI/Popups/Popup_Follow/Window/YoutubeButton", "https://example.com/vorlen/youtube"},
        {"UI/Menu_Endscreen/Content/Buttons/StatsButton", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        engine::GameObject* go = engine::UIQuery::Find(r.path);
        ASSERT_NE(go, nullptr);
        // Show the page or wake the screen the button lies on.
        if (std::string(r.path).find("FollowInfo") != std::string::npos) {
            // UpdateSelectedLevel takes a distance, not an index: with 10 entries and page 0
            // showing, it is passed 9. The FollowInfo rows share this last page, so those after
            // the first find it already selected and do not move.
            const int last = static_cast<int>(menu->levels.size()) - 1;
            if (menu->currentIndex != last) menu->UpdateSelectedLevel(last - menu->currentIndex, false);
            Frames(2);
        } else {
            // An object is active in the hierarchy only if every parent is, so the whole chain up
            // to the root is switched on.
            for (engine::Transform* t = go->transform(); t; t = t->parent()) t->gameObject()->SetActive(true);
            Frames(1);
        }
        ASSERT_TRUE(go->activeInHierarchy());
        // Emptied for each row, or the sound and the page of an earlier button would count for
        // this one.
        fakes.audio.calls.clear();
        fakes.webLinks.opened.clear();
        go->GetComponent<engine::Button>()->Press();
        const std::vector<std::string> played = fakes.audio.Played();
        // Looks for the click among the sounds played, so a button may set off others as well.
        EXPECT_NE(std::find(played.begin(), played.end(), "sfx_button"), played.end());
        // An address has to be opened exactly once and be the only one, since the whole list is
        // compared. The test on the first character tells an empty string from an address.
        if (*r.url) EXPECT_EQ(fakes.webLinks.opened, std::vector<std::string>{r.url});
        else EXPECT_TRUE(fakes.webLinks.opened.empty());
    }
}

TEST_F(StartupScreensTest, CaptionsFollowTheLanguage) {
    // Filled in before the popup is opened, so its title finds the term when it is first shown.
    fakes.localization.tables["en"]["POPUP_OPTIONS_TITLE"] = "Options";
    fakes.localization.tables["ja"]["POPUP_OPTIONS_TITLE"] = "\xE8\xA8\xAD\xE5\xAE\x9A";
    fakes.localization.languages = {"en", "ja"};
    ui->PopIn("POPUP_OPTIONS", false);
    Frames(2);
    auto* title = engine::UIQuery::Find("UI/Popup_Options/Window/Title")->GetComponent<engine::Text>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "Options");
    ASSERT_TRUE(fakes.localization.SetCurrentLanguage("ja"));
    // Setting the language on the service does not by itself reach captions already on screen;
    // this call passes the change on. No frame runs before the next check, so the title has to be
    // rewritten within it.
    GameManager::Instance->SwitchedLanguage();
    EXPECT_EQ(title->text, "\xE8\xA8\xAD\xE5\xAE\x9A") << "an open screen changes its captions at once";
}

// A popup's window hides what lies under it: the main menu's outlined labels would show through
// a frame that is not quite opaque.
TEST_F(StartupScreensTest, EveryPopupsWindowFrameIsOpaque) {
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(ui->popups.empty());
    for (const auto& p : ui->popups) {
        engine::GameObject* root = p.root.get();
        ASSERT_NE(root, nullptr) << p.popupID;
        engine::Transform* frame = root->transform()->Find("Window/Frame");
        if (!frame) continue; // the platform's own prompts have no window of ours
        auto* image = frame->gameObject()->GetComponent<engine::Image>();
        ASSERT_NE(image, nullptr) << p.popupID;
        // Compared exactly, because even an alpha of 0.99 would let the labels underneath show
        // faintly.
        EXPECT_EQ(image->color.a, 1.0f) << p.popupID;
    }
}

} // namespace
