/*
 * Lets the bot play shipped levels in the real binary, headless, and judges each by the JSON
 * result on the last line of stdout. The level test plays twice through Play: the first run
 * records its fingers to a file, the second is driven by that file, and their results are
 * compared. A level number that does not exist is tried without Play, because no result is
 * expected from it.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "TempFolderTest.h"

namespace {

namespace fs = std::filesystem;

class AutoplayE2E : public TempFolderTest {
protected:
    // One fresh player per run, so that each run starts the game as on a first start.
    nlohmann::json Play(int level, const std::vector<std::string>& extra, BinaryRun* run = nullptr) {
        // The counter keeps two runs of one level apart: the first of level 3 in a test uses
        // data3_0, its replay data3_1.
        const std::string data = dir + "/data" + std::to_string(level) + "_" + std::to_string(m_runs++);
        std::vector<std::string> args = {"--headless", "--autoplay", "--level", std::to_string(level), "--data-dir", data};
        args.insert(args.end(), extra.begin(), extra.end());
        BinaryRun r = RunVorlen(args);
        if (run) *run = r;
        const nlohmann::json j = nlohmann::json::parse(r.LastLine(), nullptr, false);
        // A last line that is not JSON fails the test here, yet the caller gets an empty object,
        // so its value() calls return their defaults instead of throwing.
        EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
        return j.is_discarded() ? nlohmann::json::object() : j;
    }

private:
    int m_runs = 0;
};

// Every shipped level, finished by the bot with a perfect run; its recorded fingers replayed
// give the same result. One case per level, so that the levels run side by side.
class AutoplayLevelE2E : public AutoplayE2E, public ::testing::WithParamInterface<int> {};

TEST_P(AutoplayLevelE2E, PerfectAndReplayedAlike) {
    {
        const int level = GetParam();
        const std::string rec = dir + "/level" + std::to_string(level) + ".rec";
        BinaryRun run;
        const nlohmann::json j = Play(level, {"--record", rec}, &run);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The defaults are values that cannot pass (level 0, deaths -1), so a missing field fails
        // as well.
        EXPECT_EQ(j.value("level", 0), level);
        EXPECT_EQ(j.value("state", ""), "completed") << j.dump();
        EXPECT_EQ(j.value("percentageCompleted", 0.0), 1.0);
        EXPECT_TRUE(j.value("perfectRun", false)) << j.dump();
        EXPECT_EQ(j.value("deaths", -1), 0);
        // This has to stop the test: operator[] on a const object with a missing key is undefined.
        ASSERT_TRUE(j.contains("diamonds") && j.contains("crowns")) << j.dump();
        EXPECT_EQ(j["diamonds"]["collected"], j["diamonds"]["total"]);
        EXPECT_EQ(j["diamonds"]["total"], 10);
        EXPECT_EQ(j["crowns"]["collected"], j["crowns"]["total"]);
        EXPECT_EQ(j["crowns"]["total"], 3);
        EXPECT_GT(j.value("levelBPM", 0.0), 0.0);
        EXPECT_GT(j.value("simulatedSeconds", 0.0), 0.0);
        // A progress line every tenth of the level.
        int progress = 0;
        // Stepping one past the start of a match keeps find from returning the same line forever.
        for (std::size_t at = 0; (at = run.err.find("autoplay: level ", at)) != std::string::npos; ++at) ++progress;
        EXPECT_EQ(progress, 10) << run.err;

        const nlohmann::json replay = Play(level, {"--script", rec});
        for (const char* k : {"state", "percentageCompleted", "diamonds", "crowns", "perfectRun", "deaths", "frames"})
            EXPECT_EQ(replay.value(k, nlohmann::json()), j.value(k, nlohmann::json())) << k;
    }
}

// The end of Range is exclusive, so this makes Level1 to Level8.
INSTANTIATE_TEST_SUITE_P(EveryLevel, AutoplayLevelE2E, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

TEST_F(AutoplayE2E, UnknownLevelIsRefused) {
    const BinaryRun run = RunVorlen({"--headless", "--autoplay", "--level", "42", "--data-dir", dir + "/data"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Level_42"), std::string::npos) << run.err;
}

} // namespace
