#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "SessionOutput.h"

namespace {

// Level 1 at 110 beats per minute, frames counted from the one in which the in-game menu has
// moved in: the run starts by a swipe up 47 frames later, pauses at 97, resumes at 157 (two
// seconds of countdown), changes lanes past the first blocks (tile 8) and the gap beside the
// middle lane (tile 20), passes the checkpoint at tile 32, then runs into the spikes at tile 37.
struct Line {
    int frame;
    const char* event;
};
const Line kScript[] = {
    {47, "down 0 540 500"}, {48, "move 0 540 600"}, {49, "move 0 540 750"}, {50, "up 0 540 800"},
    {97, "tap UI/Menu_Ingame/Top/PauseButton"}, {157, "tap UI/Menu_Ingame/PausePanel/Content/ResumeButton"},
    {410, "down 0 400 900"}, {411, "move 0 500 900"}, {412, "move 0 650 900"}, {413, "up 0 700 900"},
    {770, "down 0 700 900"}, {771, "move 0 600 900"}, {772, "move 0 450 900"}, {773, "up 0 400 900"},
};

class UiScreensE2E : public testing::Test {
protected:
    std::string root;
    int shown = 0;

    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-ui-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        // A first session leaves the store; then the intro counts as seen.
        ASSERT_EQ(SeedSeenIntro(root + "/seed", root + "/cloud"), "");
        // Where the in-game menu has moved in, whatever screens come before it.
        std::ofstream(root + "/none.txt") << "# no input\n";
        Output probe = Play(400, "none.txt");
        shown = Traced(probe, "menuShown", "MENU_INGAME");
        ASSERT_GT(shown, 0) << probe.run.out;
        std::ofstream play(root + "/play.txt");
        play << "# the in-game menu's swipe up, pause and resume, two lane changes\n";
        for (const Line& l : kScript) play << (shown + l.frame) << ' ' << l.event << '\n';
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // The same session up to `frames`, from a copy of the seeded store; without a level it
    // opens at the main menu.
    Output Play(int frames, const std::string& script = "play.txt", bool atLevel = true) {
        const std::string data = root + "/run" + std::to_string(frames) + script;
        std::filesystem::copy(root + "/seed", data, std::filesystem::copy_options::recursive);
        std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--trace", "--dump-ui", "--script",
                                         root + "/" + script, "--data-dir", data, "--cloud-dir", data + "-cloud"};
        if (atLevel) args.insert(args.begin() + 1, {"--level", "1"});
        return ParseOutput(RunVorlen(args));
    }
};

TEST_F(UiScreensE2E, SwipeStartsPauseResumesAndADeathAfterTheCheckpointWaitsForTheAnswer) {
    const std::string menu = "UI/Menu_Ingame";

    // The in-game menu is up and waits for the swipe.
    Output waiting = Play(shown + 17);
    ASSERT_EQ(waiting.run.exitCode, 0) << waiting.run.err;
    EXPECT_GE(Traced(waiting, "menuPushed", "MENU_MAINMENU"), 0);
    EXPECT_LT(Traced(waiting, "menuPushed", "MENU_MAINMENU"), Traced(waiting, "menuPushed", "MENU_INGAME"));
    EXPECT_GE(Traced(waiting, "menuShown", "MENU_INGAME"), 0);
    EXPECT_EQ(Traced(waiting, "state", "playing"), -1);
    EXPECT_TRUE(Tappable(waiting, menu + "/Top/PauseButton"));
    EXPECT_EQ(Text(waiting, menu + "/Top/Percentage"), "<not visible>");
    EXPECT_FALSE(waiting.ui.contains(menu + "/PausePanel/Content"));
    EXPECT_EQ(waiting.result["state"]["state"], "waiting");

    // The swipe up starts the run; the percentage shows.
    Output running = Play(shown + 77);
    EXPECT_EQ(Traced(running, "state", "playing"), shown + 49);
    EXPECT_EQ(Text(running, menu + "/Top/Percentage"), "0%") << "less than a tile of 176";
    EXPECT_EQ(running.result["state"]["state"], "playing");

    // The pause button's tap shows the pause panel over the run.
    Output paused = Play(shown + 137);
    EXPECT_GE(Traced(paused, "paused", "MENU_INGAME"), shown + 97);
    EXPECT_TRUE(Tappable(paused, menu + "/PausePanel/Content/ResumeButton"));
    EXPECT_FALSE(Tappable(paused, menu + "/Top/PauseButton"));
    const double pausedPlayTime = paused.result["state"]["playTime"];

    // Resume counts down on real time while the level stays still.
    Output countdown = Play(shown + 197);
    EXPECT_EQ(Text(countdown, menu + "/PauseTimer"), "1.4s");
    EXPECT_FALSE(countdown.ui.contains(menu + "/PausePanel/Content"));
    EXPECT_DOUBLE_EQ(countdown.result["state"]["playTime"].get<double>(), pausedPlayTime);
    EXPECT_EQ(Traced(countdown, "resumed", "MENU_INGAME"), -1);

    // After the countdown the run goes on; it dies after the first checkpoint and waits in
    // "died" for the checkpoint popup's answer instead of ending.
    Output died = Play(shown + 1600);
    ASSERT_EQ(died.run.exitCode, 0) << died.run.err;
    const int resumed = Traced(died, "resumed", "MENU_INGAME");
    EXPECT_GE(resumed, shown + 277);
    EXPECT_LE(resumed, shown + 282);
    EXPECT_EQ(Text(died, menu + "/PauseTimer"), "");
    EXPECT_GT(Traced(died, "state", "died"), resumed);
    EXPECT_EQ(died.result["state"]["state"], "died");
    EXPECT_EQ(died.result["state"]["checkpointReached"], 1);
    EXPECT_EQ(Traced(died, "menuPushed", "MENU_ENDSCREEN"), -1);
    EXPECT_TRUE(died.ui.contains(menu + "/Top"));
}

TEST_F(UiScreensE2E, TheMainMenusAchievementsButtonOpensTheGamesViewOfEveryAchievement) {
    ASSERT_EQ(StorePrefInt(root + "/seed", "achievements_deaths", 10), "");
    const std::string view = "UI/Popups/Popup_Achievements/Window/";
    std::ofstream(root + "/achievements.txt") << "# the main menu's achievements button, then the view's close button\n"
                                              << "200 tap UI/Menu_MainMenu/Content/AchievementsButton\n"
                                              << "400 tap " << view << "CloseButton\n";
    Output open = Play(320, "achievements.txt", false);
    ASSERT_EQ(open.run.exitCode, 0) << open.run.err;
    const int shownAt = Traced(open, "popupShown", "POPUP_ACHIEVEMENTS");
    EXPECT_GE(shownAt, 200);
    EXPECT_LE(shownAt, 202);
    EXPECT_EQ(Text(open, view + "Title"), "Achievements");
    EXPECT_TRUE(Tappable(open, view + "CloseButton"));
    EXPECT_EQ(open.run.err.find("warning"), std::string::npos) << "signed out, the game's own view needs nothing more: "
                                                                << open.run.err;

    // Every authored achievement in order, each with its title, description and progress.
    const char* ids[] = {"ACHIEVEMENT_LEVEL1",      "ACHIEVEMENT_LEVEL2",      "ACHIEVEMENT_LEVEL3",
                         "ACHIEVEMENT_LEVEL4",      "ACHIEVEMENT_LEVEL5",      "ACHIEVEMENT_PERFECTRUN1",
                         "ACHIEVEMENT_PERFECTRUN2", "ACHIEVEMENT_PERFECTRUN3", "ACHIEVEMENT_PERFECTRUN4",
                         "ACHIEVEMENT_PERFECTRUN5", "ACHIEVEMENT_SHIELDS",     "ACHIEVEMENT_CHECKPOINTS",
                         "ACHIEVEMENT_RUNS"};
    double lastTop = 1e9;
    for (const char* id : ids) {
        const std::string row = view + "List/" + id;
        SCOPED_TRACE(row);
        ASSERT_TRUE(open.ui.contains(row));
        const double top = open.ui[row]["rect"][1].get<double>() + open.ui[row]["rect"][3].get<double>();
        EXPECT_LT(top, lastTop) << "listed top to bottom in authored order";
        lastTop = top;
        EXPECT_NE(Text(open, row + "/Title"), "");
        EXPECT_NE(Text(open, row + "/Description").find_first_not_of(' '), std::string::npos);
        EXPECT_TRUE(open.ui.contains(row + "/Icon"));
    }
    EXPECT_FALSE(open.ui.contains(view + "List/Entry")) << "the row template is not shown";
    EXPECT_EQ(Text(open, view + "List/ACHIEVEMENT_LEVEL1/Title"), "Cleared: Level 1");
    EXPECT_EQ(Text(open, view + "List/ACHIEVEMENT_LEVEL1/Description"), "Complete First Steps.");
    EXPECT_EQ(Text(open, view + "List/ACHIEVEMENT_LEVEL1/Progress"), "0%");
    EXPECT_EQ(Text(open, view + "List/ACHIEVEMENT_RUNS/Description"), "Finish 50 runs.");
    EXPECT_EQ(Text(open, view + "List/ACHIEVEMENT_RUNS/Progress"), "20%") << "10 stored runs of 50";

    // The close button takes it away again and the menu is usable.
    Output closed = Play(520, "achievements.txt", false);
    ASSERT_EQ(closed.run.exitCode, 0) << closed.run.err;
    EXPECT_GE(Traced(closed, "popupClosed", "POPUP_ACHIEVEMENTS"), 400);
    EXPECT_FALSE(closed.ui.contains(view + "Title"));
    EXPECT_TRUE(Tappable(closed, "UI/Menu_MainMenu/Content/AchievementsButton"));
}

TEST_F(UiScreensE2E, TapOnAPathThatIsNotThereStopsTheRunNamingTheLine) {
    std::ofstream(root + "/bad.txt") << "# nothing by that name\n\n" << shown + 27 << " tap UI/Menu_Ingame/NoSuchButton\n";
    Output o = Play(shown + 100, "bad.txt");
    EXPECT_EQ(o.run.exitCode, 1);
    EXPECT_EQ(o.result["reason"], "error");
    EXPECT_NE(o.run.err.find("bad.txt:3: cannot tap 'UI/Menu_Ingame/NoSuchButton': no object has that path"), std::string::npos)
        << o.run.err;
}

} // namespace
