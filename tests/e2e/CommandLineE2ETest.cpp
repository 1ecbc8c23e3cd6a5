/*
 * Runs the binary with good and bad arguments and holds it to its contract with scripts: the exit
 * code, messages on stderr, and a JSON result as the last line of stdout, after the trace lines if
 * there are any. The fixture gives each test a temporary root, and most runs keep their saved data
 * below it. Other tests cover repeatable runs and a clean stop on a signal.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "RunBinary.h"

namespace {

// A fresh data folder per test, so that no run touches the tester's saved game.
class VorlenBinary : public testing::Test {
protected:
    // mkdtemp writes the final name into its argument, so the buffer must be a writable array.
    // Only the root is made here; the data folder is left for the binary to create, which
    // HeadlessFramesEndsWithTheResultLine checks.
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-data-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        dataDir = root + "/data";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root, dataDir;
};

} // namespace

TEST_F(VorlenBinary, HelpPrintsUsage) {
    BinaryRun r = RunVorlen({"--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("usage: vorlen"), std::string::npos);
    EXPECT_NE(r.out.find("--simulate-frame-ms MS"), std::string::npos);
}

TEST_F(VorlenBinary, BadArgumentsGiveUsageAndExitTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--no-such-flag"}, "vorlen: unknown option '--no-such-flag'"},
        {{"--headless", "--frames", "-4"}, "vorlen: option '--frames': '-4' is negative"},
        {{"--headless", "--frames", "ten"}, "vorlen: option '--frames': 'ten' is not a whole number"},
        {{"--headless", "--frames"}, "vorlen: option '--frames' needs a value (N)"},
    };
    for (const Case& c : cases) {
        BinaryRun r = RunVorlen(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        // rfind with position 0 can match only at the very start, so this asks whether stderr
        // begins with the message; the added newline makes it the whole first line.
        EXPECT_EQ(r.err.rfind(c.message + "\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: vorlen"), std::string::npos);
        // Usage after an error belongs on stderr, so that a script reading stdout never takes it
        // for a result.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dataDir));
}

TEST_F(VorlenBinary, HeadlessFramesEndsWithTheResultLine) {
    BinaryRun r = RunVorlen({"--headless", "--frames", "30", "--data-dir", dataDir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["frames"], 30);
    // Without --simulate-frame-ms a frame counts as 1/60 s: 30 frames make 0.5 s, however long the
    // run really takes.
    EXPECT_NEAR(j["simulatedSeconds"].get<double>(), 0.5, 1e-6);
    EXPECT_TRUE(j["wallSeconds"].is_number());
    EXPECT_TRUE(j["scenes"].is_array());
    EXPECT_TRUE(j.contains("state"));
    EXPECT_EQ(j["reason"], "frames");
    EXPECT_TRUE(std::filesystem::is_directory(dataDir));
    // With no --cloud-dir given, the cloud folder appears beside the data folder, not in it.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/vorlen-cloud"));
}

TEST_F(VorlenBinary, SimulatedFrameTimeAndTrace) {
    BinaryRun r = RunVorlen({"--headless", "--frames", "10", "--simulate-frame-ms", "50", "--trace", "--data-dir", dataDir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    // 10 frames of 50 ms are 0.5 s.
    EXPECT_NEAR(j["simulatedSeconds"].get<double>(), 0.5, 1e-6);
    // Every other stdout line is one trace event.
    std::istringstream lines(r.out);
    std::string line;
    int events = 0;
    while (std::getline(lines, line)) {
        // The result line has none of the event fields, so the loop must stop before checking it.
        if (line == r.LastLine()) break;
        const auto e = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(e.is_object()) << line;
        EXPECT_TRUE(e.contains("frame") && e.contains("event") && e.contains("name")) << line;
        ++events;
    }
    EXPECT_GT(events, 0) << "the first scene's load is traced";
}

TEST_F(VorlenBinary, UntilStopsAtTheFirstMatchingEvent) {
    // The frame limit is only a backstop here: the run must end before frame 600, with reason
    // "until" and exit code 0.
    BinaryRun r = RunVorlen({"--headless", "--frames", "600", "--until", "sceneLoaded", "--data-dir", dataDir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
    EXPECT_EQ(j["reason"], "until");
    EXPECT_LT(j["frames"].get<int>(), 600);

    // An awaited event that never comes lets the run reach its frame limit. The reason is then
    // "frames", and exit code 1 tells this apart from a plain run of that length.
    r = RunVorlen({"--headless", "--frames", "5", "--until", "no-such-event", "--data-dir", dataDir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(r.LastLine(), nullptr, false)["reason"], "frames");
    EXPECT_NE(r.err.find("'no-such-event' did not happen"), std::string::npos) << r.err;
}

TEST_F(VorlenBinary, SameRunTwiceIsTheSameRun) {
    // Takes the result line off the output and puts it back without its wall time; the trace lines
    // before it are still compared letter by letter.
    auto strip = [](const BinaryRun& r) {
        // wallSeconds is the only field allowed to differ.
        const std::string last = r.LastLine();
        auto j = nlohmann::json::parse(last, nullptr, false);
        j.erase("wallSeconds");
        return r.out.substr(0, r.out.rfind(last)) + j.dump();
    };
    const std::string script = root + "/taps.txt";
    {
        // The block closes the file, so the whole script is on disk before the binary reads it.
        std::ofstream f(script);
        f << "100 down 0 540 900\n104 move 0 540 1300\n106 up 0 540 1400\n@3.5 down 0 200 900\n@3.6 up 0 200 900\n";
    }
    const std::vector<std::string> args = {"--headless", "--frames", "300", "--trace", "--script", script,
                                           "--data-dir", dataDir};
    BinaryRun a = RunVorlen(args);
    // Both folders must go, or the second run would start from what the first one saved. The paths
    // stay the same, so the arguments are identical.
    std::filesystem::remove_all(dataDir);
    std::filesystem::remove_all(root + "/vorlen-cloud");
    BinaryRun b = RunVorlen(args);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(strip(a), strip(b));
}

TEST_F(VorlenBinary, TerminationEndsTheRunCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        // No --frames is given, so the signal is what has to end the run.
        BinaryRun r = RunVorlenAndSignal({"--headless", "--data-dir", dataDir}, sig, 400);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["reason"], "quit");
        // At least one frame shows that the signal reached a running game, not one still starting
        // up.
        EXPECT_GT(j["frames"].get<int>(), 0);
        EXPECT_NE(r.err.find("stopping on signal " + std::to_string(sig)), std::string::npos) << r.err;
    }
}
