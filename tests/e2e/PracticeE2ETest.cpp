// Practice runs on the real binary: they play as the runs they stand for, and change nothing
// that a run changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "TempFolderTest.h"

namespace {

namespace fs = std::filesystem;

// What a finished run can leave behind, by the stored keys that hold it (a counter also under
// its per-device shares "KEY@device") or the usage events it reports.
struct Trace {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> events;
    bool byPerfectRun;  // a perfect bot run on level 1 changes it
    bool byContinues;   // a level 2 run with deaths and checkpoint continues changes it
};
const Trace kTraces[] = {
    {"level 1 completion", {"LEVEL1_percentageCompleted"}, {}, true, false},
    {"level 2 completion", {"LEVEL2_percentageCompleted"}, {}, false, true},
    {"diamonds and crowns", {"LEVEL1_diamondsCollected", "LEVEL1_crownsCollected", "LEVEL2_diamondsCollected"}, {}, true, true},
    {"perfect run", {"LEVEL1_perfectRunCompleted"}, {}, true, false},
    {"first completion", {"LEVEL1_rewardRecieved", "LEVEL2_rewardRecieved"}, {}, true, true},
    {"unlock of the next level", {"LEVEL2_permanentlyUnlocked", "LEVEL3_permanentlyUnlocked"}, {}, true, true},
    {"retries", {"LEVEL1_totalRetries", "LEVEL2_totalRetries"}, {}, true, true},
    {"time spent", {"LEVEL1_timeSpentInSeconds", "LEVEL2_timeSpentInSeconds"}, {}, true, true},
    {"checkpoints used", {"LEVEL2_checkpointsUsed"}, {}, false, true},
    {"checkpoints reached", {"LEVEL1_checkpointsReached", "LEVEL2_checkpointsReached"}, {}, true, true},
    {"achievement progress", {"achievements_checkpointsUsed", "achievements_deaths"}, {}, false, true},
    {"achievements unlocked", {}, {"achievement_unlocked"}, true, true},
    {"level analytics", {}, {"level_start", "level_complete", "level_fail"}, true, true},
};

struct Scenario {
    const char* name;
    std::vector<std::string> run;
    bool Trace::*changes;
};
const Scenario kScenarios[] = {
    {"perfect run", {"--autoplay", "--level", "1"}, &Trace::byPerfectRun},
    {"deaths and continues", {"--autoplay", "--level", "2", "--skill", "0.4", "--seed", "4"}, &Trace::byContinues},
};

class PracticeE2E : public TempFolderTest {
protected:
    struct Player {
        std::string data, cloud;
    };
    Player NewPlayer(const std::string& name) { return {dir + "/" + name + "/data", dir + "/" + name + "/cloud"}; }

    nlohmann::json Play(const Player& p, std::vector<std::string> args) {
        std::vector<std::string> all = {"--headless", "--data-dir", p.data, "--cloud-dir", p.cloud};
        all.insert(all.end(), args.begin(), args.end());
        const BinaryRun run = RunVorlen(all);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return nlohmann::json::parse(run.LastLine(), nullptr, false);
    }

    // Every stored value and usage event a trace stands for, as one text to compare.
    std::string Left(const Player& p, const Trace& t) {
        const BinaryRun dump = RunVorlen({"--headless", "--dump-prefs", "--data-dir", p.data, "--cloud-dir", p.cloud});
        const auto stored = nlohmann::json::parse(dump.LastLine(), nullptr, false);
        EXPECT_TRUE(stored.is_object()) << dump.out << dump.err;
        std::string text;
        for (const char* side : {"local", "cloud"}) {
            if (!stored.is_object() || !stored.contains(side)) continue;
            for (const auto& [key, value] : stored[side].items())
                for (const std::string& k : t.keys)
                    if (key == k || key.rfind(k + "@", 0) == 0) text += std::string(side) + " " + key + "=" + value.dump() + "\n";
        }
        std::ifstream events(p.data + "/analytics.jsonl");
        for (std::string line; std::getline(events, line);) {
            const auto e = nlohmann::json::parse(line, nullptr, false);
            for (const std::string& name : t.events)
                if (e.is_object() && e.value("event", "") == name) text += line + "\n";
        }
        return text;
    }

    // The same run as an ordinary run and as practice at the level's own tempo play alike (the
    // same deaths, continues and result); the ordinary one changes every trace the table says
    // it does, the practice one none at all. A practice at half tempo from a checkpoint changes
    // none either.
    void ChangesNothing(const Scenario& s) {
        const Player ordinary = NewPlayer(std::string("ordinary"));
        const Player practising = NewPlayer(std::string("practice"));
        // A session that plays nothing leaves each player where a fresh one stands.
        for (const Player* p : {&ordinary, &practising}) Play(*p, {"--frames", "5"});
        std::vector<std::string> before;
        for (const Trace& t : kTraces) before.push_back(Left(practising, t));

        const nlohmann::json plain = Play(ordinary, s.run);
        if (s.changes == &Trace::byContinues) {
            ASSERT_GT(plain.value("checkpointsUsed", 0), 0) << "the bot no longer dies here: the scenario needs another seed";
        }
        std::vector<std::string> practice = s.run;
        practice.insert(practice.end(), {"--practice-tempo", "100"});
        const nlohmann::json same = Play(practising, practice);
        for (const char* k : {"state", "deaths", "checkpointsUsed", "percentageCompleted", "diamonds", "crowns"})
            EXPECT_EQ(same[k], plain[k]) << k;
        practice = s.run;
        practice.insert(practice.end(), {"--practice-tempo", "50", "--practice-from", "1"});
        Play(practising, practice);

        for (std::size_t i = 0; i < std::size(kTraces); ++i) {
            const Trace& t = kTraces[i];
            if (t.*(s.changes)) {
                EXPECT_NE(Left(ordinary, t), before[i]) << t.name << ": an ordinary run leaves it as it was";
            }
            EXPECT_EQ(Left(practising, t), before[i]) << t.name << ": a practice run changed it";
        }
    }
};

// Everything beat-driven follows the practice tempo: at 50 and 75 % of level 1's 110 BPM the
// runner enters a tile (one beat) every 60 / (110 x tempo) seconds of the headless 60 Hz clock.
TEST_F(PracticeE2E, BeatsComeAtThePracticeTempo) {
    struct Row {
        const char* tempo;
        double fraction;
    } rows[] = {{"100", 1.0}, {"75", 0.75}, {"50", 0.5}};
    const Player p = NewPlayer("beats");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tempo);
        const BinaryRun run = RunVorlen({"--headless", "--data-dir", p.data, "--cloud-dir", p.cloud, "--autoplay", "--level", "1",
                                         "--practice-tempo", r.tempo, "--trace", "--frames", "4200"});
        std::vector<std::int64_t> frames;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) {
            const auto e = nlohmann::json::parse(line, nullptr, false);
            if (e.is_object() && e.value("event", "") == "beat") frames.push_back(e.value("frame", std::int64_t{0}));
        }
        ASSERT_GE(frames.size(), 41u) << run.err;
        const double seconds = static_cast<double>(frames[40] - frames[0]) / 60.0 / 40.0;
        EXPECT_NEAR(seconds, 60.0 / (110.0 * r.fraction), 0.01 * 60.0 / (110.0 * r.fraction));
    }
}

TEST_F(PracticeE2E, APracticeRunChangesNothingThatAPerfectRunChanges) { ChangesNothing(kScenarios[0]); }
TEST_F(PracticeE2E, APracticeRunChangesNothingThatDeathsAndContinuesChange) { ChangesNothing(kScenarios[1]); }

} // namespace
