/*
 * Drives the real game binary headless through its menus and checks what a player would see,
 * session by session. Each test writes a tap script, runs it for a fixed number of frames, and
 * compares the traced events, the dumped UI and the stored preferences with what is expected.
 * Setup plays the intro once, and the sessions of a test then share one data folder, so what one
 * leaves behind is where the next begins. The order of sessions therefore matters: moving or
 * dropping one changes the starting point of those after it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "ScreenPaths.h"
#include "SessionOutput.h"

namespace {

// Both prefixes end in a slash, so a button's name can be appended directly.
const std::string kOptions = "UI/Popup_Options/Window/";
const std::string kLanguages = "UI/Popup_Language/Window/";

// Sessions of the real binary that start at the main menu (the intro counts as seen) and tap
// the screens by path.
class MenusE2E : public testing::Test {
protected:
    // The data folder lies under root, so removing root after a test clears the store, the cloud
    // folder and the scripts together.
    std::string root, data;
    // The Japanese text table, from which the expected labels are built, so a reworded translation
    // needs no change here.
    nlohmann::json ja;

    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char buf[] = "/tmp/vorlen-e2e-menus-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        data = root + "/data";
        // A first start: the intro plays to its end and hands over to the main menu, which every
        // later session of this data dir opens with.
        BinaryRun first = RunVorlen({"--headless", "--frames", "3000", "--until", "MENU_MAINMENU", "--data-dir", data,
                                     "--cloud-dir", root + "/cloud"});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        // Later scripts tap the main menu from frame 200 on, which relies on the intro being
        // stored as seen.
        ASSERT_EQ(StoredInt("playerSettings_hasSeenIntro"), 1);
        std::ifstream in(std::string(VORLEN_ASSETS_DIR) + "/localization/ja.json");
        ja = nlohmann::json::parse(in, nullptr, false);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Reads or writes one integer preference of the shared data dir between sessions.
    int StoredInt(const std::string& key) {
        sqlite3* db = nullptr;
        // Stays -1 if the database, the table or the key can't be read, so a missing preference
        // differs from a stored 0.
        int value = -1;
        if (sqlite3_open((data + "/prefs.db").c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?", -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int(st, 0);
            }
            // Finalizing a null statement does nothing, so this also holds when the prepare
            // failed.
            sqlite3_finalize(st);
        }
        // A failed open can still hand back a handle, so the close is outside the success branch.
        sqlite3_close(db);
        return value;
    }

    // One session on the shared data dir: the menu is shown from frame 101.
    Output Session(const std::string& name, const std::string& script, int frames) {
        const std::string file = root + "/" + name + ".txt";
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before the binary starts.
        std::ofstream(file) << script;
        return ParseOutput(RunVorlen({"--headless", "--frames", std::to_string(frames), "--trace", "--dump-ui", "--script", file,
                                      "--data-dir", data, "--cloud-dir", root + "/cloud"}));
    }
    // A setting label as drawn: the term with its value in place of "<SETTING>".
    std::string Label(const std::string& term, const std::string& value) const {
        // A term missing from the table falls back to its own name, which has no placeholder;
        // replace then throws and the test fails.
        std::string t = ja.value(term, term);
        // 9 is the length of "<SETTING>".
        return t.replace(t.find("<SETTING>"), 9, value);
    }
    // An upward swipe over four frames: Swipe(340) presses at 340, moves at 341 and 342, and lifts
    // at 343, 300 units higher. The next tap in a script must come after that.
    static std::string Swipe(int frame) {
        std::ostringstream s;
        s << frame << " down 0 540 500\n" << frame + 1 << " move 0 540 600\n" << frame + 2 << " move 0 540 750\n"
          << frame + 3 << " up 0 540 800\n";
        return s.str();
    }
};

TEST_F(MenusE2E, CarouselBrowsesToTheComingSoonPageAndBack) {
    std::ostringstream s;
    // Eight taps, 60 frames apart from 200 to 620, go from entry 0 to entry 8.
    for (int i = 0; i < 8; ++i) s << 200 + 60 * i << " tap " << kMenu << "Next/Content/Button\n";
    Output soon = Session("soon", s.str(), 700);
    ASSERT_EQ(soon.run.exitCode, 0) << soon.run.err;
    EXPECT_EQ(Text(soon, kMenu + "LevelInfo/LevelName"), "Coming soon");
    EXPECT_EQ(Text(soon, kMenu + "LevelInfo/PlayButton/Label"), "<not visible>") << "a level not yet available has no Play";
    EXPECT_TRUE(Tappable(soon, kMenu + "Next/Content/Button"));

    // The menu opens on the last level browsed: the coming-soon entry, the catalogue's ninth.
    EXPECT_EQ(StoredInt("playerSettings_lastLevelPlayed"), 8);
    // Back to the first level, so that the next session walks the whole carousel again from its
    // start.
    ASSERT_EQ(StorePrefInt(data, "playerSettings_lastLevelPlayed", 0), "");

    // The stream still holds the first eight taps; this ninth one goes past the coming-soon level
    // to the follow page.
    s << 700 << " tap " << kMenu << "Next/Content/Button\n";
    Output there = Session("there", s.str(), 760);
    ASSERT_EQ(there.run.exitCode, 0) << there.run.err;
    const std::vector<std::string> loaded = Names(there, "sceneLoaded");
    // The coming-soon scene is expected twice: once for the ninth level and once for the follow
    // page after it.
    const std::vector<std::string> want = {"Splash", "Startup", "Background_01", "Background_02", "Background_03",
                                           "Background_04", "Background_05", "Background_06", "Background_07",
                                           "Background_08", "Background_ComingSoon", "Background_ComingSoon"};
    EXPECT_EQ(loaded, want) << "the ninth level is not available yet and shows the coming-soon scene";
    ASSERT_FALSE(there.trace.empty());
    nlohmann::json lastSong;
    // Overwritten at each match, so the song event of the last page reached remains.
    for (const auto& j : there.trace)
        if (j.value("event", "") == "menuSong") lastSong = j;
    EXPECT_EQ(lastSong.value("followState", false), true);
    EXPECT_EQ(Text(there, kMenu + "LevelInfo/PlayButton/Label"), "<not visible>") << "no Play on the follow page";
    EXPECT_FALSE(Tappable(there, kMenu + "Next/Content/Button"));
    EXPECT_TRUE(Tappable(there, kMenu + "Previous/Content/Button"));

    // The nine Next taps are still in the script and bring the session to the follow page from
    // whichever entry it opens on. Nine Previous taps, at 760 to 1240, then lead back to the first
    // level.
    for (int i = 0; i < 9; ++i) s << 760 + 60 * i << " tap " << kMenu << "Previous/Content/Button\n";
    Output back = Session("back", s.str(), 1400);
    ASSERT_EQ(back.run.exitCode, 0) << back.run.err;
    EXPECT_EQ(Names(back, "sceneLoaded").back(), "Background_01");
    EXPECT_EQ(Text(back, kMenu + "LevelInfo/LevelName"), "First Steps");
    EXPECT_TRUE(Tappable(back, kMenu + "LevelInfo/PlayButton"));
    EXPECT_FALSE(Tappable(back, kMenu + "Previous/Content/Button"));
}

TEST_F(MenusE2E, PlayDieReplayGoHomeThenEverySettingAndLanguageSurviveARestart) {
    // Play, die at the first obstacles, replay from the end screen, die again, go home.
    const std::string run = "200 tap " + kMenu + "LevelInfo/PlayButton\n" + Swipe(340) + "900 tap " + kEnd +
                            "Buttons/PlayAgainButton\n" + Swipe(1000) + "1560 tap " + kEnd + "Buttons/HomeButton\n";
    Output played = Session("play", run, 1700);
    ASSERT_EQ(played.run.exitCode, 0) << played.run.err;
    EXPECT_EQ(Count(played, "menuShown", "MENU_ENDSCREEN"), 2);
    EXPECT_EQ(Count(played, "menuShown", "MENU_INGAME"), 2);
    EXPECT_EQ(Count(played, "state", "restart"), 2) << "play again and home both restart the level";
    EXPECT_EQ(Names(played, "menuShown").back(), "MENU_MAINMENU");
    EXPECT_EQ(Text(played, kMenu + "LevelInfo/Percent"), "4%");
    EXPECT_EQ(played.result["state"]["state"], "waiting");

    // Cuts the script just before the Play Again tap and stops at frame 880, on the first end
    // screen. The cut is at the first "900" in the text, so no earlier frame or coordinate may
    // contain those digits.
    Output ended = Session("ended", run.substr(0, run.find("900")), 880);
    EXPECT_EQ(Text(ended, kEnd + "Info/Status"), "Level failed");
    EXPECT_EQ(Text(ended, kEnd + "Info/Percent"), "4%");
    EXPECT_EQ(Text(ended, kEnd + "Info/Diamonds"), "\xEF\xBF\xBC 0/10") << "the collected diamonds drained away";
    EXPECT_TRUE(Tappable(ended, kEnd + "Buttons/PlayAgainButton"));
    EXPECT_EQ(Text(ended, kEnd + "Buttons/NextButton/Label"), "<not visible>");
    EXPECT_TRUE(Tappable(ended, kEnd + "Buttons/ShareButton"));

    // Options: every setting cycled, every language chosen, Japanese last.
    std::string opts = "200 tap " + kMenu + "OptionsButton\n";
    int f = 260;
    // Quality is tapped twice and so moves two steps, to medium; the other settings move one. The
    // language button comes last because its popup covers the options.
    for (const char* b : {"QualityButton", "QualityButton", "TargetFpsButton", "MusicButton", "SoundButton",
                          "NotificationsButton", "SignInButton", "LanguageButton"}) {
        opts += std::to_string(f) + " tap " + kOptions + b + "\n";
        f += 30;
    }
    // With the eight taps at 260 to 470, this puts the first language tap at 560, leaving the list
    // time to appear.
    f += 60;
    // Japanese has to be last, as the labels below are compared with the Japanese table.
    for (const char* code : {"DE", "PT_BR", "EN", "JA"}) {
        opts += std::to_string(f) + " tap " + kLanguages + "List/Language_" + code + "\n";
        f += 40;
    }
    opts += std::to_string(f) + " tap " + kLanguages + "CloseButton\n";
    Output options = Session("options", opts, f + 140);
    ASSERT_EQ(options.run.exitCode, 0) << options.run.err;
    EXPECT_EQ(Count(options, "popupShown", "POPUP_OPTIONS"), 2) << "the options come back after the language list";
    EXPECT_EQ(Count(options, "popupShown", "POPUP_LANGUAGE"), 1);

    // A restart keeps every setting, the language and the result.
    Output again = Session("again", "200 tap " + kMenu + "OptionsButton\n", 300);
    ASSERT_EQ(again.run.exitCode, 0) << again.run.err;
    // The same labels are checked right after the changes and after the restart, so a failure in
    // the second pass alone points to storing or loading.
    for (const Output* o : {&options, &again}) {
        EXPECT_EQ(Text(*o, kOptions + "QualityButton/Label"), Label("BUTTON_QUALITY", ja.value("QUALITY_MEDIUM", "")));
        EXPECT_EQ(Text(*o, kOptions + "TargetFpsButton/Label"), Label("BUTTON_TARGETFPS", "30"));
        // The on and off values carry a leading space of their own, unlike the quality and frame
        // rate values.
        EXPECT_EQ(Text(*o, kOptions + "MusicButton/Label"), Label("BUTTON_MUSIC", " " + ja.value("SETTING_OFF", "")));
        EXPECT_EQ(Text(*o, kOptions + "SoundButton/Label"), Label("BUTTON_SOUND", " " + ja.value("SETTING_OFF", "")));
        EXPECT_EQ(Text(*o, kOptions + "NotificationsButton/Label"), Label("BUTTON_NOTIFICATIONS", " " + ja.value("SETTING_ON", "")));
        EXPECT_EQ(Text(*o, kOptions + "SignInButton/Label"), "\xEF\xBF\xBC " + ja.value("BUTTON_LOGOUT", "") + " \xEF\xBF\xBC");
    }
    // The main menu hides under a popup: the carousel is read with none shown.
    Output home = Session("home", "", 240);
    ASSERT_EQ(home.run.exitCode, 0) << home.run.err;
    EXPECT_EQ(Text(home, kMenu + "LevelInfo/LevelName"), ja.value("LEVEL1", ""));
    EXPECT_EQ(Text(home, kMenu + "LevelInfo/Percent"), "4%");

    // Choosing a language relabels the carousel at once, without a restart.
    std::ifstream deIn(std::string(VORLEN_ASSETS_DIR) + "/localization/de.json");
    const nlohmann::json de = nlohmann::json::parse(deIn, nullptr, false);
    // A missing or broken file parses to a discarded value without throwing; this stops the test
    // before value() is called on it.
    ASSERT_TRUE(de.is_object());
    // Both popups are closed again, at 380 and 440, since the carousel can't be read beneath them.
    const std::string toGerman = "200 tap " + kMenu + "OptionsButton\n260 tap " + kOptions + "LanguageButton\n340 tap " +
                                 kLanguages + "List/Language_DE\n380 tap " + kLanguages + "CloseButton\n440 tap " + kOptions +
                                 "CloseButton\n";
    Output live = Session("live", toGerman, 640);
    ASSERT_EQ(live.run.exitCode, 0) << live.run.err;
    EXPECT_EQ(Count(live, "popupShown", "POPUP_LANGUAGE"), 1);
    EXPECT_EQ(Text(live, kMenu + "LevelInfo/LevelName"), de.value("LEVEL1", "<no LEVEL1 in de.json>"));
    // If both languages had the same name for the level, the check above would pass without any
    // relabelling.
    EXPECT_NE(de.value("LEVEL1", ""), ja.value("LEVEL1", ""));
}

} // namespace
