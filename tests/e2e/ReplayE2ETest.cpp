#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "TempFolderTest.h"
#include "XServer.h"

namespace {

namespace fs = std::filesystem;

class ReplayE2E : public TempFolderTest {
protected:
    // The bot plays the level on a fresh player; returns the replay it kept (empty if none).
    std::string BotReplay(int level, nlohmann::json* result = nullptr, const std::vector<std::string>& more = {}) {
        const std::string data = dir + "/data" + std::to_string(level);
        std::vector<std::string> args = {"--headless", "--autoplay", "--level", std::to_string(level), "--data-dir", data};
        args.insert(args.end(), more.begin(), more.end());
        const BinaryRun run = RunVorlen(args);
        if (more.empty()) { EXPECT_EQ(run.exitCode, 0) << run.err; }
        if (result) *result = nlohmann::json::parse(run.LastLine(), nullptr, false);
        std::vector<std::string> kept;
        std::error_code ec;
        for (fs::directory_iterator it(data + "/replays", ec), end; !ec && it != end; it.increment(ec))
            kept.push_back(it->path().string());
        EXPECT_EQ(kept.size(), 1u) << "level " << level;
        return kept.size() == 1 ? kept[0] : std::string();
    }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // A player's fingers from the main menu's Play to a swipe at the run's start, which dies at
    // the first obstacle unless the bot plays on; returns the script's path.
    std::string DieScript(const std::string& name = "die.script") {
        return Write(name, "set mouse-as-touch off\n"
                           "0 wait UI/Menu_MainMenu/Content/LevelInfo/PlayButton\n"
                           "20 tap UI/Menu_MainMenu/Content/LevelInfo/PlayButton\n"
                           "0 wait UI/Menu_Ingame/Shield/Content/ShieldButton\n"
                           "30 down 0 540 960\n31 move 0 540 1136\n32 up 0 540 1136\n");
    }

    // A headless session of `frames` frames that plays `script` on the player's data in `data`.
    BinaryRun Session(const std::string& script, int frames, const std::string& data,
                      const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--script", script, "--frames", std::to_string(frames), "--data-dir", data, "--cloud-dir",
                                 dir + "/cloud"});
        return RunVorlen(args);
    }

    // The first run that `run`, a session on `data`, kept; empty (a failure) when it kept none.
    static std::string FirstKept(const BinaryRun& run, const std::string& data) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string kept = data + "/replays/run-000001-level01.replay";
        if (fs::exists(kept)) return kept;
        ADD_FAILURE() << "no " << kept << "\n" << run.err;
        return {};
    }

    // Plays a kept run back, which must end as it was kept.
    static BinaryRun PlaysBack(const std::string& kept) {
        const BinaryRun replay = RunVorlen({"--replay", kept});
        EXPECT_EQ(replay.exitCode, 0) << replay.err;
        return replay;
    }

    void PlaysBackAlike(int level, const std::vector<std::string>& botArgs = {}, nlohmann::json* botResult = nullptr) {
        nlohmann::json bot;
        const std::string file = BotReplay(level, &bot, botArgs);
        ASSERT_FALSE(file.empty());
        if (botResult) *botResult = bot;
        const BinaryRun replay = PlaysBack(file);
        const nlohmann::json j = nlohmann::json::parse(replay.LastLine(), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << replay.out << replay.err;
        for (const char* k :
             {"state", "percentageCompleted", "diamonds", "crowns", "perfectRun", "deaths", "checkpointsUsed", "frames"})
            EXPECT_EQ(j.value(k, nlohmann::json()), bot.value(k, nlohmann::json())) << "level " << level << ": " << k;
    }
};

TEST_F(ReplayE2E, ABotRunPlaysBackAlike) {
    PlaysBackAlike(1);
    PlaysBackAlike(2);
}

// A casual bot that dies twice and goes on from the checkpoint each time: the taps on the
// checkpoint popup are in the replay, and it ends alike.
TEST_F(ReplayE2E, ARunThatUsedACheckpointPlaysBackAlike) {
    nlohmann::json bot;
    PlaysBackAlike(1, {"--skill", "0.5", "--seed", "1"}, &bot);
    EXPECT_GE(bot.value("checkpointsUsed", 0), 1) << bot.dump();
    EXPECT_EQ(bot.value("state", ""), "completed") << bot.dump();
}

class ReplayEveryLevelE2E : public ReplayE2E, public ::testing::WithParamInterface<int> {};

TEST_P(ReplayEveryLevelE2E, PlaysBackAlike) { PlaysBackAlike(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Slow, ReplayEveryLevelE2E, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

// A finger that no longer moves in the middle of the run: the run ends otherwise, and the
// replay says so.
TEST_F(ReplayE2E, AChangedInputLineIsCaught) {
    const std::string file = BotReplay(1);
    ASSERT_FALSE(file.empty());
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::size_t> downs;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(" down 0 ") != std::string::npos) downs.push_back(i);
    ASSERT_GT(downs.size(), 8u);
    // The gesture's finger goes down where it will lift: no swipe at all.
    const std::size_t down = downs[downs.size() / 2];
    ASSERT_LT(down + 2, lines.size());
    const std::string upLine = lines[down + 2];
    ASSERT_NE(upLine.find(" up 0 "), std::string::npos) << upLine;
    const std::string frame = lines[down].substr(0, lines[down].find(' '));
    lines[down] = frame + " down 0 " + upLine.substr(upLine.find(" up 0 ") + 6);
    std::string changed;
    for (const std::string& l : lines) changed += l + "\n";
    const BinaryRun run = RunVorlen({"--replay", Write("changed.replay", changed)});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("plays differently"), std::string::npos) << run.err;
}

TEST_F(ReplayE2E, ADamagedReplayIsRefusedWithItsLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* where;
    };
    const std::string header = "vorlen-replay 1\nbuild 0.1\nlevel 1\ntempo 1\naudio-offset-ms 0\ncompletion 1\n";
    const std::vector<Case> cases = {
        {"bad count", header + "diamonds lots\ncrowns 3\nperfect yes\ndeaths 0\ninput\n", ":7:"},
        {"cut short", header + "diamonds 10\n", ":7:"},
        {"bad input line", header + "diamonds 10\ncrowns 3\nperfect yes\ndeaths 0\ninput\n5 swipe 0 1 2\n", ":12:"},
        {"binary junk", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), ":1:"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = Write("damaged" + std::to_string(n++) + ".replay", c.text);
        const BinaryRun run = RunVorlen({"--replay", path});
        EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(path + c.where), std::string::npos) << c.name << ": " << run.err;
    }
    const BinaryRun missing = RunVorlen({"--replay", dir + "/none.replay"});
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_NE(missing.err.find(dir + "/none.replay"), std::string::npos) << missing.err;
}

// A player's run, from the main menu's Play to a death at the first obstacle: kept, and it
// plays back alike. A second session that plays it again keeps a second file.
TEST_F(ReplayE2E, APlayersRunIsKeptAndPlaysBackAlike) {
    const std::string script = DieScript();
    const std::string data = dir + "/player";
    for (int session = 1; session <= 2; ++session) {
        const BinaryRun run = Session(script, 1500, data);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    const std::string first = data + "/replays/run-000001-level01.replay";
    ASSERT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(data + "/replays/run-000002-level01.replay"));
    const std::string text = ReadAll(first);
    EXPECT_NE(text.find("\ndeaths 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nperfect no\n"), std::string::npos) << text;
    const BinaryRun replay = PlaysBack(first);
    EXPECT_NE(replay.err.find("ends as kept"), std::string::npos) << replay.err;
}

// A run the player finishes ends with no death: it is kept all the same. The bot plays the run
// the script starts, as a player's fingers.
TEST_F(ReplayE2E, APlayersFinishedRunIsKept) {
    const std::string data = dir + "/player";
    const std::string kept = FirstKept(Session(DieScript("play.script"), 7600, data, {"--autoplay"}), data);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(ReadAll(kept).find("\ncompletion 1\n"), std::string::npos);
    PlaysBack(kept);
}

// A player's run at another frame time than the replay's default: the replay keeps the
// frame times and plays it at them.
TEST_F(ReplayE2E, ARunAtAnotherFrameTimePlaysBackAlike) {
    const std::string data = dir + "/player";
    const std::string kept = FirstKept(Session(DieScript(), 1200, data, {"--simulate-frame-ms", "23"}), data);
    ASSERT_FALSE(kept.empty());
    const std::string text = ReadAll(kept);
    EXPECT_NE(text.find("\nframes\n0 0.023"), std::string::npos) << text;
    PlaysBack(kept);
}

// A run in a window: real frame times, and the run's steps follow the music on the sound
// device. The replay keeps both and plays the run headless to the same end.
TEST_F(ReplayE2E, ARunInAWindowPlaysBackAlike) {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(91, 400);
    if (!server) GTEST_SKIP() << "Xvfb did not start";
    const std::string script = DieScript();
    const std::string data = dir + "/window";
    // Past the intro, so the run starts from the main menu within the frames the window gets.
    ASSERT_EQ(SeedSeenIntro(data, dir + "/cloud"), "");
    const BinaryRun run = RunVorlen({"--script", script, "--frames", "1200", "--data-dir", data, "--cloud-dir", dir + "/cloud"},
                                    {"WAYLAND_DISPLAY"}, {"DISPLAY=" + server.display(), "SDL_AUDIODRIVER=dummy"});
    const std::string kept = FirstKept(run, data);
    ASSERT_FALSE(kept.empty());
    PlaysBack(kept);
}

// Watching a kept run from the level statistics plays it in the game (the same death) and
// changes nothing the player keeps; the statistics come back at its end.
TEST_F(ReplayE2E, WatchingARunChangesNothingThePlayerKeeps) {
    const std::string die = DieScript();
    const std::string watch = Write("watch.script", "set mouse-as-touch off\n"
                                                    "0 wait UI/Menu_MainMenu/Content/LevelInfo/StatsButton\n"
                                                    "20 tap UI/Menu_MainMenu/Content/LevelInfo/StatsButton\n"
                                                    "0 wait UI/Popups/Popup_LevelStats/Window/RunButtons/WatchButton\n"
                                                    "30 tap UI/Popups/Popup_LevelStats/Window/RunButtons/WatchButton\n");
    const std::string data = dir + "/player", cloud = dir + "/cloud";
    const BinaryRun played = Session(die, 1500, data);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    ASSERT_TRUE(fs::exists(data + "/replays/run-000001-level01.replay"));
    // A session that plays nothing, so that what any start of the game settles is settled.
    ASSERT_EQ(RunVorlen({"--headless", "--frames", "200", "--data-dir", data, "--cloud-dir", cloud}).exitCode, 0);

    // What a run can change, each read as text.
    struct Row {
        const char* name;
        std::function<std::string()> read;
    };
    const std::vector<Row> rows = {
        {"records, statistics and achievement progress",
         [&] {
             const BinaryRun dump = RunVorlen({"--headless", "--dump-prefs", "--data-dir", data, "--cloud-dir", cloud});
             nlohmann::json j = nlohmann::json::parse(dump.LastLine(), nullptr, false);
             // Every start of the game counts a session; that is no part of a run.
             for (const char* side : {"local", "cloud"})
                 if (j.contains(side))
                     for (auto it = j[side].begin(); it != j[side].end();)
                         it = it.key().rfind("playerSettings_sessions", 0) == 0 ? j[side].erase(it) : std::next(it);
             return j.dump();
         }},
        {"unlocked achievements", [&] { return ReadAll(data + "/gameservice.db"); }},
        {"usage statistics", [&] { return ReadAll(data + "/analytics.jsonl"); }},
        {"kept replays",
         [&] {
             std::string all;
             for (const auto& e : fs::directory_iterator(data + "/replays"))
                 all += e.path().filename().string() + "\n" + ReadAll(e.path().string());
             return all;
         }},
    };
    std::vector<std::string> before;
    for (const Row& r : rows) before.push_back(r.read());

    const BinaryRun watched = RunVorlen({"--headless", "--script", watch, "--frames", "1200", "--data-dir", data, "--cloud-dir",
                                         cloud, "--trace", "--dump-ui"});
    EXPECT_EQ(watched.exitCode, 0) << watched.err;
    EXPECT_NE(watched.err.find("watching "), std::string::npos) << watched.err;
    EXPECT_NE(watched.err.find("the replay is over"), std::string::npos) << watched.err;
    const std::size_t start = watched.out.find("\"name\":\"playing\"");
    ASSERT_NE(start, std::string::npos) << "the watched run never started";
    EXPECT_NE(watched.out.find("\"name\":\"died\"", start), std::string::npos) << "the watched run did not die as it did";
    EXPECT_NE(watched.out.find("UI/Popups/Popup_LevelStats/Window/RunButtons/WatchButton"), std::string::npos)
        << "the statistics did not come back";
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].read(), before[i]) << rows[i].name;
}

TEST_F(ReplayE2E, AReplayLeavesThePlayersDataAlone) {
    const std::string file = BotReplay(1);
    ASSERT_FALSE(file.empty());
    const std::string home = dir + "/home";
    fs::create_directories(home);
    const BinaryRun run = RunVorlen({"--replay", file}, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "VORLEN_CLOUD_URL"},
                                    {"HOME=" + home});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(home + "/.local/share/vorlen")) << "a replay wrote into the player's data folder";
}

} // namespace
