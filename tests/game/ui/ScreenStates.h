/*
 * Drives the real start-up scene without a window and steers it to named screens, so that a test
 * can look at each one. A test calls Open, which resets the engine, sets the language and runs
 * frames until the main menu is up, and then a state's `reach` goes on from there through the
 * rig's helpers. The helpers press menu handlers, push menus or write manager fields directly,
 * then run a fixed number of frames for animations. The engine, the managers and the replay
 * settings are process-wide, so Reset has to run between tests. ReplayWatch, GameManager and
 * GameplayManager are changed in place, which makes the order of steps within a state matter.
 */
#pragma once
// The screen states of the shipped start-up scene that the layout check walks, each reached from
// the main menu of a fresh start-up on the headless loop; other screen tests take the same list.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/animation/Animator.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIQuery.h"
#include "game/frame/GameManager.h"
#include "game/frame/ManagerSlots.h"
#include "game/persistence/PlayerStats.h"
#include "game/replay/ReplayWatch.h"
#include "game/run/GameplayManager.h"
#include "game/run/TutorialHandler.h"
#include "game/ui/AchievementBanner.h"
#include "game/ui/Menu_Endscreen.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/Popup_Achievements.h"
#include "game/ui/Popup_AudioOffset.h"
#include "game/ui/Popup_LevelStats.h"
#include "game/ui/UIManager.h"
#include "platform/Platform.h"
#include "platform/desktop/DesktopLocalization.h"
#include "platform/fake/FakePlatform.h"

// Puts the engine and the game's managers back as a fresh process has them.
inline void ResetHeadlessGame() {
    engine::Application::Shutdown();
    engine::SceneRuntime::Reset();
    engine::Time::Reset();
    engine::Input::Reset();
    // A UIManager::Instance left from an earlier test could already report MENU_MAINMENU, and the
    // wait in OpenStartupAtMainMenu would then end before a single frame of the new scene had run.
    ClearManagerSlots();
}

// The shipped start-up scene on the headless loop, run until its main menu shows, which `ui`
// then holds; the platform's services must be in place.
inline void OpenStartupAtMainMenu(UIManager*& ui) {
    // The backend and the hooks go in before the scene is asked for, and the load itself is
    // carried out by the frames run below.
    engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
    engine::InstallEngineHooks();
    engine::SceneManager::LoadSceneAsync("Startup");
    // Instance is tested for null first because there is no UIManager until the scene has come in.
    // The cap of 600 frames turns a start-up that hangs into a failed assertion below.
    for (int i = 0; i < 600 && !(UIManager::Instance && UIManager::Instance->GetActiveMenuID() == "MENU_MAINMENU"); ++i)
        engine::Application::RunFrame();
    // The result goes out through a reference since gtest's ASSERT macros need a function
    // returning void. They leave only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ui = UIManager::Instance;
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->GetActiveMenuID(), "MENU_MAINMENU");
}

// Kept apart from any gtest fixture so that a test can mix it into the base it needs. Open must
// have succeeded before the other helpers are used, as they go through `ui` and the managers'
// instances without checking them.
class ScreenStateRig {
public:
    // Declared first and so destroyed last, after the localization below.
    FakePlatform fakes;
    // Owned here while Platform::localization holds only a plain pointer to it, so that pointer
    // must be moved elsewhere before the rig dies.
    std::unique_ptr<DesktopLocalization> localization;
    UIManager* ui = nullptr;

    virtual ~ScreenStateRig() = default;
    // Clears the replay traces as well as the game, or a run written by KeptRun would still count
    // as the last one played in the next test. Screen resolution and Platform::localization are
    // not touched here; ScreenStateTest::TearDown restores those.
    static void Reset() {
        ReplayWatch::Forget();
        ReplayWatch::SetLastRunFile("", 0);
        engine::Application::persistentDataPath.clear();
        ResetHeadlessGame();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }
    // The condition is checked before each frame, so nothing runs if it already holds. Running out
    // of frames is not reported; a caller that depends on the condition has to check it
    // afterwards.
    void Until(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit && !done(); ++i) Frames(1);
    }
    // The start-up scene at the main menu, in `language`.
    void Open(const std::string& language) {
        // Comes first because it wipes what the following lines set up, and also any KeptRun made
        // earlier: a state that wants a kept run makes it after Open.
        Reset();
        // Marks the intro as seen before the scene loads, so that start-up ends at the main menu
        // that OpenStartupAtMainMenu waits for.
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        localization = std::make_unique<DesktopLocalization>(std::string(VORLEN_ASSETS_DIR) + "/localization", "");
        ASSERT_TRUE(localization->SetCurrentLanguage(language));
        Platform::localization = localization.get();
        // Portrait, and the same size as the `screen 1080 1920` line that KeptRun writes.
        engine::Screen::SetResolution(1080, 1920);
        ASSERT_NO_FATAL_FAILURE(OpenStartupAtMainMenu(ui));
        Settle();
    }
    // A fixed 90 frames, or 1.5 seconds at 60 frames a second, with no check that anything has
    // come to rest.
    void Settle() { Frames(90); }
    // Null when another menu is the active one, because the cast then fails; use it before leaving
    // the main menu.
    Menu_MainMenu* MainMenu() { return dynamic_cast<Menu_MainMenu*>(ui->GetActiveMenu().menu.get()); }
    template <class T>
    T* Screen(const char* path) {
        // Gives null both for a path that finds nothing and for an object without a T.
        engine::GameObject* go = engine::UIQuery::Find(path);
        return go ? go->GetComponent<T>() : nullptr;
    }
    void Popup(const char* id) {
        ui->PopIn(id, false);
        Settle();
    }
    void Menu(const char* id) {
        ui->PushIn(id);
        Until([&] { return ui->GetActiveMenuID() == id; });
        Settle();
    }
    // Steps forward only, one page per click with 60 frames for each transition. From page 0,
    // index 2 takes two clicks; an index at or below the current page, such as the -1 of
    // ComingSoonIndex, moves nothing. The index must be a page that OnClickNext can reach, as the
    // loop has no other end.
    void MainPage(int index) {
        Menu_MainMenu* m = MainMenu();
        ASSERT_NE(m, nullptr);
        while (m->currentIndex < index) {
            m->OnClickNext();
            Frames(60);
        }
        Settle();
    }
    int ComingSoonIndex() {
        const auto& levels = GameManager::Instance->GetLevels();
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i].notYetAvailable) return static_cast<int>(i);
        return -1;
    }
    // With `running` false it stops at the in-game menu before the run starts. Otherwise it starts
    // the run by hand, setting the menu's flag and animator itself and then calling
    // PlaySelectedLevel, so no swipe has to be simulated.
    void InGame(bool running) {
        MainMenu()->OnClickPlay();
        Until([&] { return ui->GetActiveMenuID() == "MENU_INGAME"; });
        Frames(60);
        if (!running) return;
        auto* menu = Screen<Menu_Ingame>("UI/Menu_Ingame");
        ASSERT_NE(menu, nullptr);
        menu->isPlaying = true;
        if (menu->menuAnimator) menu->menuAnimator->SetBool("Playing", true);
        GameplayManager::Instance->PlaySelectedLevel();
        Frames(40);
    }
    // The end screen of a run that reached `fraction`, with or without an offer.
    void End(float fraction, bool perfect, Menu_Endscreen::OfferState offer) {
        GameManager* gm = GameManager::Instance;
        // This is the level's stored record, separate from the run's own `fraction` set below.
        // End(0.42f, false, none) stores 0 for the level and shows a run of 0.42, while the same
        // call with an offer stores 1.
        gm->levels[0].percentageCompleted = offer == Menu_Endscreen::OfferState::none ? 0.0f : 1.0f;
        gm->levels[0].perfectRunCompleted = perfect;
        gm->SelectLevel(&gm->levels[0], false);
        GameplayManager* gp = GameplayManager::Instance;
        gp->percentageCompleted = fraction;
        gp->diamondsCollected = 3;
        gp->crownsCollected = 1;
        auto* end = Screen<Menu_Endscreen>("UI/Menu_Endscreen");
        ASSERT_NE(end, nullptr);
        end->offerState = offer;
        Menu("MENU_ENDSCREEN");
        // Set a second time so that SetupOfferState works from the requested offer, whatever
        // opening the menu did to the field.
        end->offerState = offer;
        end->SetupOfferState();
        Frames(30);
    }
    // The practice popup of the first level, from its statistics, with `reached` checkpoints
    // reached before.
    void PracticeSetup(int reached) {
        // Written before the statistics open, so that both popups are built with the new count.
        GameManager::Instance->levels[0].checkpointsReached = reached;
        MainMenu()->OnClickStats();
        Settle();
        Screen<Popup_LevelStats>("UI/Popups/Popup_LevelStats")->OnClickPractice();
        Settle();
        Settle();
    }
    void Banner() {
        auto* banner = Screen<AchievementBanner>("UI/AchievementBanner");
        ASSERT_NE(banner, nullptr);
        std::string desc = Term("ACHIEVEMENT_PERFECTRUN_DESC");
        // Puts the first level's name in place of the six characters of `<DATA>`; a text without
        // the marker is used as it is.
        if (auto at = desc.find("<DATA>"); at != std::string::npos) desc.replace(at, 6, GameManager::Instance->levels[0].name);
        banner->AchievementCompleted(Term("ACHIEVEMENT_PERFECTRUN1"), desc, "UI/Achievements/PERFECTLEVEL");
        Frames(20);
    }
    std::string Term(const std::string& key) { return localization->GetTerm(key); }
    // A kept run of the first level, as the game keeps a player's run (a death a few tiles in),
    // in a data folder of its own; it is the run just played too. Its start swipe comes `wait`
    // frames after the in-game menu shows. Returns its path.
    std::string KeptRun(int wait = 30) {
        // Made once per process and shared by later calls. mkdtemp fills in the X's of `buf` in
        // place, and /tmp itself serves if it fails.
        static const std::string dir = [] {
            char buf[] = "/tmp/vorlen-kept-run-XXXXXX";
            return std::string(mkdtemp(buf) ? buf : "/tmp");
        }();
        std::filesystem::create_directories(dir + "/replays");
        const std::string path = dir + "/replays/run-000001-level01.replay";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed on; a repeated call overwrites it. With the default
        // wait of 30 the touch goes down at 30, moves 176 pixels at 31 and lifts at 32, and the
        // last frames line is 900.
        std::ofstream(path, std::ios::binary) << "vorlen-replay 2\nbuild test\nlevel 1\ntempo 1\naudio-offset-ms 0\n"
                                                 "screen 1080 1920 440\nclock-start 0 0 0\ncompletion 0.05\ndiamonds 0\n"
                                                 "crowns 0\nperfect no\ndeaths 1\ninput\nset mouse-as-touch off\n"
                                                 "0 wait UI/Menu_Ingame/Shield/Content/ShieldButton\n"
                                                 << wait << " down 0 540 960\n" << wait + 1 << " move 0 540 1136\n"
                                                 << wait + 2 << " up 0 540 1136\n"
                                                 << "frames\n0 0.016666666666666666\n" << 870 + wait << " 0.016666666666666666\n";
        engine::Application::persistentDataPath = dir;
        ReplayWatch::SetLastRunFile(path, 1);
        return path;
    }
    // The kept run being watched, `frames` frames in.
    void Watching(int frames) {
        std::string why;
        ASSERT_TRUE(ReplayWatch::Start(KeptRun(), why)) << why;
        Frames(frames);
    }
    // Shows only the level's tutorial hint `i / 2`, with the count 5 or the word for now: false
    // once there is no such hint. The handler and the hints' animators stop, so that the hint
    // stays as set.
    bool TutorialHint(int i) {
        // Two variants per hint: i / 2 picks the hint, an odd i shows the count and an even one
        // the word. So i = 4 is hint 2 with `now`, and i = 5 is hint 2 with "5". A hint without a
        // label is left alone but still returns true, so the walk goes on to the next.
        engine::GameObject* level = engine::UIQuery::Find("Level");
        auto* handler = level ? level->GetComponent<TutorialHandler>() : nullptr;
        if (!handler || i < 0 || static_cast<std::size_t>(i / 2) >= handler->texts.size()) return false;
        handler->SetEnabled(false);
        for (std::size_t k = 0; k < handler->texts.size(); ++k) {
            TutorialHandler::TutorialText& hint = handler->texts[k];
            if (!hint.label) continue;
            if (hint.tutorialAnimator) hint.tutorialAnimator->SetEnabled(false);
            auto* group = hint.label->transform()->parent()->gameObject()->GetComponent<engine::CanvasGroup>();
            if (group) group->alpha = k == static_cast<std::size_t>(i / 2) ? 1.0f : 0.0f;
            if (k != static_cast<std::size_t>(i / 2)) continue;
            // Starts from the id each time, because a label filled by the previous variant no
            // longer holds the `<TIME>` marker.
            std::string text = hint.id;
            const std::string count = i % 2 ? std::string("5") : handler->now;
            // The search resumes behind the inserted text, so a replacement is never scanned
            // again.
            for (std::size_t at = text.find("<TIME>"); at != std::string::npos; at = text.find("<TIME>", at + count.size()))
                text.replace(at, 6, count);
            hint.label->text = text;
        }
        return true;
    }
};

// A test that walks screen states: a quiet log, and what the rig changed put back after.
template <class Base = ::testing::Test>
class ScreenStateTest : public Base, public ScreenStateRig {
protected:
    void SetUp() override { engine::Log::SetSink([](engine::LogLevel, std::string_view) {}); }
    void TearDown() override {
        // Runs while the quiet sink and the rig's localization are still in place, since shutting
        // down may use both; only then are the globals pointed away from them.
        Reset();
        engine::Screen::ResetToDefault();
        Platform::localization = &fakes.localization;
        engine::Log::SetSink(nullptr);
    }
};

// `reach` is run once on a rig that Open has brought to the main menu. An empty `variant` means
// the state has a single look, and must be tested for before calling, as an empty std::function
// throws.
struct ScreenState {
    const char* name;
    std::function<void(ScreenStateRig&)> reach;
    // For a state with several variants to check: shows variant i, false past the last one.
    std::function<bool(ScreenStateRig&, int)> variant = nullptr;
};

// Each state from the main menu of a fresh start-up.
inline const ScreenState kScreenStates[] = {
    {"main_first", [](ScreenStateRig&) {}},
    {"main_middle", [](ScreenStateRig& t) { t.MainPage(2); }},
    {"main_comingsoon", [](ScreenStateRig& t) { t.MainPage(t.ComingSoonIndex()); }},
    {"main_follow", [](ScreenStateRig& t) { t.MainPage(static_cast<int>(GameManager::Instance->GetLevels().size())); }},
    {"options", [](ScreenStateRig& t) { t.Popup("POPUP_OPTIONS"); }},
    {"language", [](ScreenStateRig& t) { t.Popup("POPUP_LANGUAGE"); }},
    {"audiooffset", [](ScreenStateRig& t) { t.Popup("POPUP_AUDIOOFFSET"); }},
    {"audiooffset_flash",
     [](ScreenStateRig& t) {
         t.Popup("POPUP_AUDIOOFFSET");
         t.Screen<Popup_AudioOffset>("UI/Popup_AudioOffset")->OnClickFlash();
         // Only three frames, to catch the flash while it shows instead of after Settle.
         t.Frames(3);
     }},
    {"levelstats_level", [](ScreenStateRig& t) { t.MainMenu()->OnClickStats(); t.Settle(); }},
    {"levelstats_all",
     [](ScreenStateRig& t) {
         t.MainMenu()->OnClickStats();
         t.Settle();
         t.Screen<Popup_LevelStats>("UI/Popups/Popup_LevelStats")->OnClickCombined();
         t.Settle();
     }},
    {"levelstats_watch",
     [](ScreenStateRig& t) {
         // The run is kept before the popup opens, so that it is there when the popup sets itself
         // up.
         t.KeptRun();
         t.MainMenu()->OnClickStats();
         t.Settle();
     }},
    {"watching", [](ScreenStateRig& t) { t.Watching(120); }},
    {"achievements", [](ScreenStateRig& t) { t.Popup("POPUP_ACHIEVEMENTS"); },
     [](ScreenStateRig& t, int i) {
         // Every page of the list (larger text needs more than one).
         auto* popup = t.Screen<Popup_Achievements>("UI/Popups/Popup_Achievements");
         // Asked anew for each variant, as the number of pages depends on how much text fits.
         if (!popup || i >= popup->Pages()) return false;
         popup->page = i;
         popup->Refresh();
         return true;
     }},
    {"ingame_before", [](ScreenStateRig& t) { t.InGame(false); }},
    {"ingame_running", [](ScreenStateRig& t) { t.InGame(true); }},
    {"ingame_paused", [](ScreenStateRig& t) { t.InGame(true); t.Screen<Menu_Ingame>("UI/Menu_Ingame")->OnClickPause(); t.Frames(30); }},
    {"ingame_countdown",
     [](ScreenStateRig& t) {
         t.InGame(true);
         auto* m = t.Screen<Menu_Ingame>("UI/Menu_Ingame");
         m->OnClickPause();
         t.Frames(30);
         m->OnClickPlay();
         // Stops 20 frames after play is pressed, a third of a second in, while the countdown is
         // still up.
         t.Frames(20);
     }},
    {"checkpoint", [](ScreenStateRig& t) { t.InGame(true); t.Popup("POPUP_CHECKPOINT"); }},
    {"tutorial_hints", [](ScreenStateRig& t) { t.InGame(true); }, [](ScreenStateRig& t, int i) { return t.TutorialHint(i); }},
    {"end_failed", [](ScreenStateRig& t) { t.End(0.42f, false, Menu_Endscreen::OfferState::none); }},
    {"end_failed_watch",
     [](ScreenStateRig& t) {
         t.KeptRun();
         t.End(0.42f, false, Menu_Endscreen::OfferState::none);
     }},
    {"end_failed_offer", [](ScreenStateRig& t) { t.End(0.42f, false, Menu_Endscreen::OfferState::follow); }},
    {"end_complete", [](ScreenStateRig& t) { t.End(1.0f, false, Menu_Endscreen::OfferState::none); }},
    {"end_complete_offer_banner",
     [](ScreenStateRig& t) {
         t.End(1.0f, false, Menu_Endscreen::OfferState::rate);
         t.Banner();
     }},
    {"end_perfect", [](ScreenStateRig& t) { t.End(1.0f, true, Menu_Endscreen::OfferState::perfectRunInfo); }},
    {"end_perfect_banner",
     [](ScreenStateRig& t) {
         t.End(1.0f, true, Menu_Endscreen::OfferState::none);
         t.Banner();
     }},
    {"follow", [](ScreenStateRig& t) { t.End(1.0f, false, Menu_Endscreen::OfferState::follow); t.Popup("POPUP_FOLLOW"); }},
    {"perfectruninfo", [](ScreenStateRig& t) { t.End(1.0f, true, Menu_Endscreen::OfferState::perfectRunInfo); t.Popup("POPUP_PERFECTRUNINFO"); }},
    {"practice_setup", [](ScreenStateRig& t) { t.PracticeSetup(2); }},
    {"practice_setup_all", [](ScreenStateRig& t) { t.PracticeSetup(6); }},
    {"ingame_practice",
     [](ScreenStateRig& t) {
         // Set before InGame, so the practice is already in force when the level is started.
         GameplayManager::Instance->SetPractice(Practice{0.5f, 0});
         t.InGame(true);
     }},
    {"end_practice",
     [](ScreenStateRig& t) {
         GameplayManager::Instance->SetPractice(Practice{0.75f, 0});
         t.End(0.42f, false, Menu_Endscreen::OfferState::none);
     }},
};

