#include <gtest/gtest.h>

#include <unistd.h>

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

namespace fs = std::filesystem;

const std::string kIngame = "UI/Menu_Ingame/";
const std::string kSprite = "\xEF\xBF\xBC"; // an inline sprite as the dump shows it

// The whole loop from a main menu whose intro was seen: Play, the run (the bot plays it once
// the script's swipe up has started it), the end screen, Next, the next level waiting, Home.
// The end screen's frame depends on the level, so the script waits for its Next button.
const std::string kLoop =
    "200 tap " + kMenu + "LevelInfo/PlayButton\n"
    "340 down 0 540 500\n341 move 0 540 600\n342 move 0 540 750\n343 up 0 540 800\n"
    "# the end screen is hidden while the run is played: its Home does nothing\n"
    "1000 tap " + kEnd + "Buttons/HomeButton\n"
    "400 wait " + kEnd + "Buttons/NextButton\n"
    "# the in-game menu left when the end screen came in: its pause button does nothing\n"
    "30 tap " + kIngame + "Top/PauseButton\n"
    "90 tap " + kEnd + "Buttons/NextButton\n"
    "300 tap " + kIngame + "Top/PauseButton\n"
    "360 tap " + kIngame + "PausePanel/Content/HomeButton\n";
constexpr int kLoopFrames = 7500;

class LoopE2E : public testing::Test {
protected:
    std::string root;

    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-loop-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        ASSERT_EQ(SeedSeenIntro(root + "/seed", root + "/seed-cloud"), "");
    }
    void TearDown() override { fs::remove_all(root); }

    // A player of its own: a copy of the seeded data and cloud folders.
    std::string Player(const std::string& name) {
        fs::copy(root + "/seed", root + "/" + name, fs::copy_options::recursive);
        fs::copy(root + "/seed-cloud", root + "/" + name + "-cloud", fs::copy_options::recursive);
        return name;
    }
    Output Session(const std::string& player, const std::string& script, int frames, std::vector<std::string> extra = {}) {
        const std::string file = root + "/" + player + "-" + std::to_string(m_sessions++) + ".txt";
        std::ofstream(file) << script;
        std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--trace", "--dump-ui",
                                         "--script", file, "--data-dir", root + "/" + player, "--cloud-dir",
                                         root + "/" + player + "-cloud"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ParseOutput(RunVorlen(args));
    }
    nlohmann::json Prefs(const std::string& player) {
        const BinaryRun r = RunVorlen({"--dump-prefs", "--data-dir", root + "/" + player, "--cloud-dir", root + "/" + player + "-cloud"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.LastLine(), nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }

    // The frame of the n-th (0-based) event of that kind and name; -1 when there is none.
    static int Frame(const Output& o, const std::string& event, const std::string& name, int n = 0) {
        for (const auto& j : o.trace)
            if (j.value("event", "") == event && j.value("name", "") == name && n-- == 0) return j.value("frame", -1);
        return -1;
    }
    // What the game did, frame by frame: runs, menus and scenes.
    static std::vector<std::string> Story(const Output& o) {
        std::vector<std::string> out;
        for (const auto& j : o.trace) {
            const std::string e = j.value("event", "");
            if (e == "state" || e == "menuShown" || e == "sceneLoaded" || e == "sceneUnloaded" || e == "achievementUnlocked")
                out.push_back(std::to_string(j.value("frame", -1)) + " " + e + " " + j.value("name", ""));
        }
        return out;
    }

    // What the loop left in the store, locally and in the cloud.
    void ExpectStoredResults(const nlohmann::json& prefs, int playFrames) {
        ASSERT_TRUE(prefs.contains("local") && prefs.contains("cloud")) << prefs.dump();
        const nlohmann::json& local = prefs["local"];
        const nlohmann::json& cloud = prefs["cloud"];
        const struct {
            const char* key;
            double value;
        } stored[] = {
            {"LEVEL1_percentageCompleted", 1}, {"LEVEL1_diamondsCollected", 10}, {"LEVEL1_crownsCollected", 3},
            {"LEVEL1_perfectRunCompleted", 1}, {"LEVEL1_rewardRecieved", 1},     {"LEVEL1_totalRetries", 1},
            {"LEVEL2_permanentlyUnlocked", 1}, {"LEVEL2_percentageCompleted", 0}, {"LEVEL2_totalRetries", 0},
        };
        for (const auto& want : stored) {
            SCOPED_TRACE(want.key);
            const std::string key = want.key;
            // Counters are kept as shares per device and add up.
            if (key.find("_totalRetries") != std::string::npos) {
                EXPECT_EQ(CounterIn(local, key), want.value);
                EXPECT_EQ(CounterIn(cloud, key), want.value);
                continue;
            }
            ASSERT_TRUE(local.contains(want.key)) << local.dump();
            EXPECT_EQ(local[want.key].get<double>(), want.value);
            ASSERT_TRUE(cloud.contains(want.key)) << cloud.dump();
            const nlohmann::json& c = cloud[want.key];
            EXPECT_EQ(c.is_boolean() ? (c.get<bool>() ? 1.0 : 0.0) : c.get<double>(), want.value);
        }
        // The play time of the run, from the swipe up to the fall after the end portal.
        EXPECT_NEAR(CounterIn(local, "LEVEL1_timeSpentInSeconds"), playFrames / 60.0, 1.0);
    }

private:
    int m_sessions = 0;
};

TEST_F(LoopE2E, FinishedLevelEndScreenNextHomeAndTheResultsSurviveARestart) {
    Player("loop");
    Player("replay");
    Player("prefix");
    const Output loop = Session("loop", kLoop, kLoopFrames, {"--autoplay", "--record", root + "/loop.rec"});
    ASSERT_EQ(loop.run.exitCode, 0) << loop.run.err;
    EXPECT_NE(loop.run.err.find("autoplay: level 1: 100% after "), std::string::npos) << loop.run.err;
    EXPECT_EQ(loop.run.err.find("waiting for"), std::string::npos) << "the script ran to its end: " << loop.run.err;

    // One run, played to the end; Next brings in level 2, which waits for its swipe up; Home.
    const std::vector<std::string> states = {"playing", "gameOver", "waiting", "restart", "waiting", "restart", "waiting"};
    EXPECT_EQ(Names(loop, "state"), states);
    const std::vector<std::string> menus = {"MENU_MAINMENU", "MENU_INGAME", "MENU_ENDSCREEN", "MENU_INGAME", "MENU_MAINMENU"};
    EXPECT_EQ(Names(loop, "menuShown"), menus);
    const std::vector<std::string> achievements = {"ACHIEVEMENT_LEVEL1", "ACHIEVEMENT_PERFECTRUN1"};
    EXPECT_EQ(Names(loop, "achievementUnlocked"), achievements);
    EXPECT_EQ(Names(loop, "paused"), std::vector<std::string>{"MENU_INGAME"}) << "only level 2's pause";
    const int over = Frame(loop, "state", "gameOver");
    const int endShown = Frame(loop, "menuShown", "MENU_ENDSCREEN");
    const int next = Frame(loop, "state", "restart");
    const int home = Frame(loop, "state", "restart", 1);
    ASSERT_GT(over, 1000) << "the hidden Home did not end the run";
    EXPECT_GE(next, over + 90) << "Next is tapped 90 frames after the wait for it ended";
    EXPECT_LE(next, over + 100);
    EXPECT_GT(Frame(loop, "sceneLoaded", "Level_02"), next - 1);
    EXPECT_LT(Frame(loop, "sceneLoaded", "Level_02"), Frame(loop, "menuShown", "MENU_INGAME", 1));
    EXPECT_GE(Frame(loop, "sceneUnloaded", "Level_01"), next);
    EXPECT_GE(Frame(loop, "sceneUnloaded", "Level_02"), home);
    EXPECT_EQ(loop.result.value("reason", ""), "frames");
    EXPECT_EQ(loop.result["state"]["state"], "waiting");
    EXPECT_EQ(loop.result["scenes"], nlohmann::json::parse(R"(["Startup", "Background_02"])"));
    EXPECT_EQ(Text(loop, kMenu + "LevelInfo/LevelName"), "Neon Drift") << "home shows the level last played";
    EXPECT_TRUE(Tappable(loop, kMenu + "LevelInfo/PlayButton"));

    // The same session stopped on the end screen, and again while level 2 waits.
    const Output end = Session("prefix", kLoop, next - 2, {"--autoplay"});
    ASSERT_EQ(end.run.exitCode, 0) << end.run.err;
    EXPECT_EQ(Frame(end, "menuShown", "MENU_ENDSCREEN"), endShown) << "the same input gives the same run";
    EXPECT_EQ(Text(end, kEnd + "Info/Status"), "Level complete");
    EXPECT_EQ(Text(end, kEnd + "Info/Percent"), "100%");
    EXPECT_EQ(Text(end, kEnd + "Info/Diamonds"), kSprite + " 10/10");
    EXPECT_EQ(Text(end, kEnd + "Info/Crowns"), kSprite + " 3/3");
    EXPECT_TRUE(end.ui.contains(kEnd + "Info/PerfectBadge")) << "the perfect-run badge";
    EXPECT_TRUE(Tappable(end, kEnd + "Buttons/NextButton"));
    EXPECT_TRUE(Tappable(end, kEnd + "Buttons/HomeButton"));
    EXPECT_FALSE(end.ui.contains(kEnd + "Buttons/PlayAgainButton")) << "Next stands in its place";
    EXPECT_EQ(end.result["state"]["percentageCompleted"], 1.0);
    EXPECT_EQ(end.result["state"]["diamondsCollected"], 10);
    EXPECT_EQ(end.result["state"]["crownsCollected"], 3);
    EXPECT_EQ(end.result["state"]["hasUsedCheckpoint"], false);
    EXPECT_EQ(end.result["state"]["hasUsedShield"], false);

    fs::remove_all(root + "/prefix");
    fs::remove_all(root + "/prefix-cloud");
    Player("prefix");
    const Output waiting = Session("prefix", kLoop, home - 70, {"--autoplay"});
    ASSERT_EQ(waiting.run.exitCode, 0) << waiting.run.err;
    EXPECT_EQ(waiting.result["state"]["state"], "waiting");
    EXPECT_EQ(waiting.result["state"]["percentageCompleted"], 0.0);
    EXPECT_EQ(waiting.result["scenes"], nlohmann::json::parse(R"(["Startup", "Background_02", "Level_02"])"));
    EXPECT_TRUE(Tappable(waiting, kIngame + "Top/PauseButton"));
    EXPECT_FALSE(waiting.ui.contains(kEnd + "Buttons/NextButton"));

    // The bot's fingers went through the touch queue: the recording alone replays the session.
    std::stringstream recorded;
    recorded << std::ifstream(root + "/loop.rec").rdbuf();
    ASSERT_FALSE(recorded.str().empty());
    const Output replay = Session("replay", recorded.str(), kLoopFrames);
    ASSERT_EQ(replay.run.exitCode, 0) << replay.run.err;
    EXPECT_EQ(Story(replay), Story(loop));

    const int playFrames = over - Frame(loop, "state", "playing");
    const nlohmann::json before = Prefs("loop");
    ExpectStoredResults(before, playFrames);
    EXPECT_EQ(before["local"].value("playerSettings_lastLevelPlayed", -1), 1) << "level 2, counted from 0";

    // A restart of the app on the loop's folders: the menu opens on level 2, unlocked; level 1
    // shows its best result with the perfect run; nothing is unlocked again.
    const Output again = Session("loop", "200 tap " + kMenu + "Previous/Content/Button\n", 300);
    ASSERT_EQ(again.run.exitCode, 0) << again.run.err;
    const std::vector<std::string> backgrounds = {"Background_02", "Background_01"};
    std::vector<std::string> loaded = Names(again, "sceneLoaded");
    std::erase_if(loaded, [](const std::string& n) { return !n.starts_with("Background_"); });
    EXPECT_EQ(loaded, backgrounds);
    EXPECT_TRUE(Names(again, "achievementUnlocked").empty());
    EXPECT_EQ(Text(again, kMenu + "LevelInfo/LevelName"), "First Steps");
    EXPECT_EQ(Text(again, kMenu + "LevelInfo/Percent"), "100%");
    EXPECT_EQ(Text(again, kMenu + "LevelInfo/Collectables"), kSprite + " 10   " + kSprite + " 3");
    EXPECT_TRUE(again.ui.contains(kMenu + "LevelInfo/PerfectRun")) << "the perfect-run mark";
    EXPECT_TRUE(Tappable(again, kMenu + "LevelInfo/PlayButton"));
    const nlohmann::json after = Prefs("loop");
    ExpectStoredResults(after, playFrames);
    EXPECT_EQ(after["local"].value("playerSettings_lastLevelPlayed", -1), 0) << "the level browsed to last";
}

} // namespace
