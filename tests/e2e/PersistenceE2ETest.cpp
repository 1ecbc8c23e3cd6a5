/*
 * Checks what survives between launches of the real binary, with each device played by a data
 * folder of its own and all devices of a test sharing one cloud folder. A typical test calls Play
 * to create the stores, Seed to plant progress straight into prefs.db, Play again to let the two
 * stores synchronise, and Dump to read both back as JSON. Traced looks for events in a run's
 * output, while DamageHeader and HasFileStartingWith serve the test of damaged files.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "SessionOutput.h"

extern char** environ;

namespace {

// Enough frames for the splash, the start-up scene and a few cloud polls.
const std::string kFrames = "900";

bool Traced(const std::string& out, const std::string& event, const std::string& name) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("event", "") == event && j.value("name", "") == name) return true;
    }
    return false;
}

// Runs the sqlite3 shell on a file with these commands, in order (an argument vector, no shell).
int Sqlite(const std::string& file, const std::vector<std::string>& commands) {
    // The argument list is complete before pointers into its strings are taken, as a later
    // insertion could move the strings and leave argv dangling. posix_spawnp wants the array to
    // end in a null pointer.
    std::vector<std::string> args = {"sqlite3", file};
    args.insert(args.end(), commands.begin(), commands.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A shell that could not be started or was ended by a signal gives -1, so a result of 0 means
    // that sqlite3 ran and exited normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PersistenceE2E : public testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-persistence-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        cloud = root + "/cloud";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string Data(const std::string& device) const { return root + "/" + device; }
    BinaryRun Play(const std::string& device, const std::string& frames = kFrames) {
        return RunVorlen({"--headless", "--frames", frames, "--trace", "--data-dir", Data(device), "--cloud-dir", cloud});
    }
    // Output that is not JSON comes back as a discarded value, which is why some tests assert
    // is_object() before they index it.
    nlohmann::json Dump(const std::string& device) {
        BinaryRun r = RunVorlen({"--headless", "--data-dir", Data(device), "--cloud-dir", cloud, "--dump-prefs"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.LastLine(), nullptr, false);
    }
    // Writes local preferences as an earlier session of this device would have left them.
    void Seed(const std::string& device, const std::vector<std::pair<std::string, int>>& ints) {
        // All commands go to one sqlite3 process, since parameters set with .parameter last only
        // as long as its connection. Each pair sets @k and @v anew just before the insert that
        // uses them.
        std::vector<std::string> commands;
        for (const auto& [key, value] : ints) {
            commands.push_back(".parameter set @k \"" + key + "\"");
            commands.push_back(".parameter set @v " + std::to_string(value));
            commands.push_back("INSERT OR REPLACE INTO prefs(key, type, value) VALUES(@k, 1, @v)");
        }
        // Runs between launches, so no game process has the database open while the rows change.
        ASSERT_EQ(Sqlite(Data(device) + "/prefs.db", commands), 0);
    }

    std::string root, cloud;
};

TEST_F(PersistenceE2E, AFreshDataDirPlaysTheIntroAndStoresTheFirstSession) {
    BinaryRun r = Play("a");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Traced(r.out, "sceneLoaded", "Level_Intro"));
    // 900 frames end while the intro is still playing, so the menu has not come up and
    // hasSeenIntro is still 0 below.
    EXPECT_FALSE(Traced(r.out, "menuPushed", "MENU_MAINMENU"));

    const nlohmann::json d = Dump("a");
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(CounterIn(d["local"], "playerSettings_sessions"), 1);
    EXPECT_EQ(d["local"]["playerSettings_hasSeenIntro"], 0);
    EXPECT_EQ(d["local"]["playerSettings_qualitySetting"], 0);
    EXPECT_EQ(d["local"]["playerSettings_frameRateTarget"], 1);
    EXPECT_EQ(CounterIn(d["cloud"], "playerSettings_sessions"), 1.0);
}

TEST_F(PersistenceE2E, ASeenIntroGoesToTheMainMenuAndSessionsCount) {
    ASSERT_EQ(Play("a").exitCode, 0);
    // Stands in for an intro played to its end, which the short first run does not reach.
    Seed("a", {{"playerSettings_hasSeenIntro", 1}});
    BinaryRun r = Play("a");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Traced(r.out, "menuPushed", "MENU_MAINMENU"));
    EXPECT_FALSE(Traced(r.out, "sceneLoaded", "Level_Intro"));
    const nlohmann::json d = Dump("a");
    // Two Play runs give 2; the launch that dumps the preferences adds no session.
    EXPECT_EQ(CounterIn(d["local"], "playerSettings_sessions"), 2);
    EXPECT_EQ(CounterIn(d["cloud"], "playerSettings_sessions"), 2);
    // The local true reached the cloud through the synchronised read.
    EXPECT_EQ(d["cloud"]["playerSettings_hasSeenIntro"], true);
}

// Sets the schema-format number of a database file out of range: SQLite then answers
// "unsupported file format" for it.
void DamageHeader(const std::string& file) {
    // Opening for both reading and writing keeps the existing content; writing alone would
    // truncate the file, and only these four bytes are to change.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(44);
    // The header stores this number with its high byte first, so it reads as 9, above the highest
    // format SQLite knows, 4.
    const char bad[4] = {0, 0, 0, 9};
    f.write(bad, 4);
}

bool HasFileStartingWith(const std::string& dir, const std::string& prefix) {
    // With an error code, a folder that cannot be opened gives an empty iteration and the answer
    // false instead of an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

// A damaged store is moved aside and started afresh, and what the other store holds comes
// back: progress survives the damage of either file.
TEST_F(PersistenceE2E, ADamagedStoreIsRestoredFromTheOtherOne) {
    for (const bool damageLocal : {true, false}) {
        SCOPED_TRACE(damageLocal ? "prefs.db damaged" : "cloud.db damaged");
        // Each pass has its own device name, so the second one does not start from the first one's
        // preferences.
        const std::string device = damageLocal ? "local" : "shared";
        ASSERT_EQ(Play(device).exitCode, 0);
        Seed(device, {{"LEVEL1_diamondsCollected", 7}, {"LEVEL1_permanentlyUnlocked", 1}});
        ASSERT_EQ(Play(device).exitCode, 0); // the synchronised loads copy them into the cloud
        const std::string file = damageLocal ? Data(device) + "/prefs.db" : cloud + "/cloud.db";
        const std::string dir = damageLocal ? Data(device) : cloud;
        DamageHeader(file);
        BinaryRun r = Play(device);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The damage has to be noticed and reported, and the store must still be backed by a file
        // afterwards.
        EXPECT_NE(r.err.find("is corrupt"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("in memory only"), std::string::npos) << r.err;
        EXPECT_TRUE(HasFileStartingWith(dir, damageLocal ? "prefs.db.corrupt-" : "cloud.db.corrupt-"));
        const nlohmann::json d = Dump(device);
        // Only the intact store still held the 7 when the last run began, so finding it in both
        // shows that it was copied back.
        EXPECT_EQ(d["local"]["LEVEL1_diamondsCollected"], 7) << d.dump();
        EXPECT_EQ(d["cloud"]["LEVEL1_diamondsCollected"], 7.0) << d.dump();
        EXPECT_EQ(d["cloud"]["LEVEL1_permanentlyUnlocked"], true);
        // The next pass needs an empty cloud, or the 7 diamonds could come from this pass rather
        // than from its own seed.
        std::filesystem::remove_all(cloud);
    }
}

// Two devices with different progress on one cloud: larger numbers and true flags win on both,
// whichever device writes first, and each keeps its own settings.
class Convergence : public PersistenceE2E, public testing::WithParamInterface<int> {};

TEST_P(Convergence, LargerNumbersAndTrueFlagsWin) {
    ASSERT_EQ(Play("a").exitCode, 0);
    ASSERT_EQ(Play("b").exitCode, 0);
    // Each device leads in something: a has more retries (5 to 3) and the true flag, b more
    // diamonds (7 to 2). Copying either device whole would therefore fail the checks. The muted
    // music is set on a alone.
    Seed("a", {{"LEVEL1_totalRetries", 5}, {"LEVEL1_diamondsCollected", 2}, {"LEVEL2_rewardRecieved", 1},
               {"playerSettings_musicMuted", 1}});
    Seed("b", {{"LEVEL1_totalRetries", 3}, {"LEVEL1_diamondsCollected", 7}, {"LEVEL2_rewardRecieved", 0}});

    const int order = GetParam();
    if (order == 2) {
        // Both run for a few seconds of wall time: whichever loads first learns the other's
        // progress only from the cloud's change report and the reload it causes.
        auto fa = std::async(std::launch::async, [&] { return Play("a", "900000"); });
        auto fb = std::async(std::launch::async, [&] { return Play("b", "900000"); });
        ASSERT_EQ(fa.get().exitCode, 0);
        ASSERT_EQ(fb.get().exitCode, 0);
    } else {
        // The first device plays twice because its first run ends before the other has shared
        // anything. In order 0, a brings 5 retries, b takes them and brings 7 diamonds, and only
        // a's second run can fetch those 7.
        const std::string first = order == 0 ? "a" : "b", second = order == 0 ? "b" : "a";
        ASSERT_EQ(Play(first).exitCode, 0);
        ASSERT_EQ(Play(second).exitCode, 0);
        ASSERT_EQ(Play(first).exitCode, 0);
    }

    for (const std::string device : {"a", "b"}) {
        const nlohmann::json d = Dump(device);
        SCOPED_TRACE(device);
        EXPECT_EQ(d["local"]["LEVEL1_totalRetries"], 5);
        EXPECT_EQ(d["local"]["LEVEL1_diamondsCollected"], 7);
        EXPECT_EQ(d["local"]["LEVEL2_rewardRecieved"], 1);
        EXPECT_EQ(d["cloud"]["LEVEL1_totalRetries"], 5.0);
        // The cloud keeps flags as JSON booleans while the local store keeps them as the integers
        // 0 and 1, and the JSON library does not treat true and 1 as equal.
        EXPECT_EQ(d["cloud"]["LEVEL2_rewardRecieved"], true);
        // A setting must not spread: b still has 0 after sharing the cloud with a.
        EXPECT_EQ(d["local"]["playerSettings_musicMuted"], device == "a" ? 1 : 0);
    }
}

std::string OrderName(const testing::TestParamInfo<int>& info) {
    // Indexed by the parameter itself, so the names must stay in step with the values 0, 1 and 2
    // given to the suite. GoogleTest accepts only letters, digits and underscores here.
    static const char* const names[] = {"AThenB", "BThenA", "Together"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Orders, Convergence, testing::Values(0, 1, 2), OrderName);

TEST_F(PersistenceE2E, DumpOfABrokenPreferencesFileKeepsItAndStillPrints) {
    // No launch has run yet, so the folder must be made by hand before the file can be written.
    std::filesystem::create_directories(Data("a"));
    {
        std::FILE* f = std::fopen((Data("a") + "/prefs.db").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a database", f);
        // Closing flushes the text to disk before the binary opens the file.
        std::fclose(f);
    }
    BinaryRun r = RunVorlen({"--headless", "--data-dir", Data("a"), "--cloud-dir", cloud, "--dump-prefs"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto d = nlohmann::json::parse(r.LastLine(), nullptr, false);
    ASSERT_TRUE(d.is_object()) << r.out;
    // Nothing can be read from such a file, so the dump shows no local preferences but still exits
    // with 0.
    EXPECT_TRUE(d["local"].empty());
    // The unreadable file must remain under a new name that begins with prefs.db.corrupt.
    bool keptAside = false;
    for (const auto& e : std::filesystem::directory_iterator(Data("a")))
        if (e.path().filename().string().rfind("prefs.db.corrupt", 0) == 0) keptAside = true;
    EXPECT_TRUE(keptAside);
    EXPECT_NE(r.err.find("prefs.db"), std::string::npos);
}

} // namespace
