#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "TempFolderTest.h"

namespace {

namespace fs = std::filesystem;

// The bot with a person's limits (--skill 0.5: 300 ms to react, ±60 ms timing, a move per
// 150 ms at most) plays a level from a fresh first start and takes the checkpoints it is offered.
class FairnessE2E : public TempFolderTest {
protected:
    nlohmann::json Play(int level, int seed, const std::string& skill = "0.5") const {
        const std::string data = dir + "/l" + std::to_string(level) + "s" + std::to_string(seed) + "k" + skill;
        const BinaryRun r = RunVorlen({"--headless", "--autoplay", "--level", std::to_string(level), "--skill", skill,
                                       "--seed", std::to_string(seed), "--data-dir", data});
        const nlohmann::json j = nlohmann::json::parse(r.LastLine(), nullptr, false);
        return j.is_discarded() ? nlohmann::json::object() : j;
    }
};

// A few seeds of the casual player on the first two levels: it finishes them, a seed plays the
// same run each time, and it is no perfect bot (it is slower to the moves, so another seed or
// skill plays another run).
TEST_F(FairnessE2E, ACasualPlayerFinishesTheFirstLevels) {
    for (int level : {1, 2}) {
        for (int seed : {1, 2}) {
            SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(seed));
            const nlohmann::json j = Play(level, seed);
            EXPECT_EQ(j.value("state", ""), "completed") << j.dump();
            EXPECT_EQ(j.value("skill", 0.0), 0.5);
            EXPECT_LE(j.value("deaths", 99), 3) << j.dump();
            EXPECT_EQ(j.value("checkpointsUsed", -1), j.value("deaths", -2)) << "every death after a checkpoint goes on from it";
        }
    }
    const nlohmann::json a = Play(1, 2), b = Play(1, 2);
    for (const char* k : {"state", "deaths", "deathTiles", "frames", "diamonds", "crowns"})
        EXPECT_EQ(a.value(k, nlohmann::json()), b.value(k, nlohmann::json())) << k;
}

// A few seeds of the casual player on the last level: it asks more than the first ones, so
// most of them die on the way and go on from a checkpoint.
TEST_F(FairnessE2E, TheLastLevelCostsACasualPlayerDeaths) {
    std::vector<std::future<nlohmann::json>> runs;
    for (int seed = 1; seed <= 4; ++seed) runs.push_back(std::async(std::launch::async, [=, this] { return Play(8, seed); }));
    int dying = 0;
    for (auto& f : runs) {
        const nlohmann::json j = f.get();
        EXPECT_EQ(j.value("skill", 0.0), 0.5) << j.dump();
        dying += j.value("deaths", 0) > 0;
    }
    EXPECT_GE(dying, 2) << "seeds of four that died in level 8";
}

// Deaths over four seeds at the start, middle and end of the game: the middle level costs the
// casual player more than the first, the last more than the middle.
TEST_F(FairnessE2E, AFewSeedsDieMoreInTheMiddleLevelAndMostInTheLast) {
    std::vector<int> deaths;
    for (int level : {1, 4, 8}) {
        std::vector<std::future<nlohmann::json>> runs;
        for (int seed = 1; seed <= 4; ++seed) runs.push_back(std::async(std::launch::async, [=, this] { return Play(level, seed); }));
        int sum = 0;
        for (auto& f : runs) {
            const nlohmann::json j = f.get();
            EXPECT_EQ(j.value("skill", 0.0), 0.5) << j.dump();
            sum += j.value("deaths", 0);
        }
        deaths.push_back(sum);
    }
    EXPECT_LT(deaths[0], deaths[1]) << "deaths of four seeds in level 1 against level 4";
    EXPECT_LT(deaths[1], deaths[2]) << "deaths of four seeds in level 4 against level 8";
}

// The fairness table: twenty seeds of the casual player on every level, printed. Each of the
// first four levels is finished in at least 80 % of the seeds, each of the last four in at least
// 40 %, and every level costs at least a quarter of a death per run more than the one before
// (five deaths over the twenty seeds), so the rise is no accident of one seed.
TEST_F(FairnessE2E, TwentySeedsFinishAndDeathsRiseFromEachLevelToTheNext) {
    constexpr int kSeeds = 20, kLevels = 8;
    constexpr int kRise = 5; // deaths over the twenty seeds: a quarter of a death per run
    struct Row {
        int finished = 0, deaths = 0;
    };
    std::vector<Row> rows(kLevels);
    for (int level = 1; level <= kLevels; ++level) {
        // Four runs at a time: the machine is shared.
        for (int first = 1; first <= kSeeds; first += 4) {
            std::vector<std::future<nlohmann::json>> runs;
            for (int seed = first; seed < first + 4 && seed <= kSeeds; ++seed)
                runs.push_back(std::async(std::launch::async, [=, this] { return Play(level, seed); }));
            for (auto& f : runs) {
                const nlohmann::json j = f.get();
                rows[level - 1].finished += j.value("state", "") == "completed";
                rows[level - 1].deaths += j.value("deaths", 0);
            }
        }
    }
    std::vector<double> deaths(kLevels);
    std::printf("level  finished  deaths per run  (skill 0.5, %d seeds)\n", kSeeds);
    for (int i = 0; i < kLevels; ++i) {
        deaths[i] = static_cast<double>(rows[i].deaths) / kSeeds;
        std::printf("%5d  %5d%%    %6.2f\n", i + 1, 100 * rows[i].finished / kSeeds, deaths[i]);
    }
    for (int i = 0; i < kLevels; ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        EXPECT_GE(rows[i].finished * 100, (i < 4 ? 80 : 40) * kSeeds);
        if (i > 0) {
            EXPECT_GE(rows[i].deaths, rows[i - 1].deaths + kRise) << "deaths against level " << i;
        }
    }
}

} // namespace
