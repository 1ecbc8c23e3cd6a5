#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RunBinary.h"

// Kills a saving `vorlen` at random moments; every value it reported saved must be there, and
// both databases must pass their integrity check.
namespace {

struct DbCheck {
    bool opened = false;
    std::string integrity;
    long long value = -1; // -1: the key is absent
};

DbCheck Inspect(const std::string& file, const char* table) {
    DbCheck c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return c;
    }
    c.opened = true;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        c.integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    const std::string sql = std::string("SELECT value FROM ") + table + " WHERE key = ?1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, "DEBUG_SAVESTORM", -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) c.value = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return c;
}

// Every value a run reported saved, in order.
std::vector<long long> ReportedSaves(const std::string& out) {
    std::vector<long long> saves;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("saved ", 0) == 0 && line.size() > 6) saves.push_back(std::stoll(line.substr(6)));
    return saves;
}

// Kills `rounds` storms at random moments, checking both stores after each kill.
void KillStorms(int rounds, unsigned seed) {
    char buf[] = "/tmp/vorlen-e2e-storm-XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string root = buf, data = root + "/data", cloud = root + "/cloud";
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> afterMs(5, 160);
    long long highest = 0;
    int killedWhileSaving = 0;
    for (int round = 0; round < rounds; ++round) {
        // Even rounds kill at a moment counted from the launch, often during start-up; odd rounds
        // count from the first save, so the kill lands while saving however slow start-up is.
        const std::vector<std::string> args = {"--headless", "--data-dir", data, "--cloud-dir", cloud, "--save-storm"};
        BinaryRun r = round % 2 == 0 ? RunVorlenAndSignal(args, SIGKILL, afterMs(rng))
                                     : RunVorlenAndSignalAfterLine(args, SIGKILL, "saved ", afterMs(rng));
        const std::vector<long long> saves = ReportedSaves(r.out);
        if (!saves.empty()) {
            ++killedWhileSaving;
            // Each run goes on from what is stored, one value a frame.
            EXPECT_GT(saves.front(), highest) << "round " << round;
            for (std::size_t i = 1; i < saves.size(); ++i)
                ASSERT_EQ(saves[i], saves[i - 1] + 1) << "round " << round << ", report " << i;
        }
        const long long expected = std::max(saves.empty() ? 0 : saves.back(), highest);
        for (const auto& [file, table] : {std::pair{data + "/prefs.db", "prefs"}, std::pair{cloud + "/cloud.db", "kv"}}) {
            // Killed before the first save of the first run: there may be nothing on disk yet.
            if (expected == 0 && !std::filesystem::exists(file)) continue;
            const DbCheck c = Inspect(file, table);
            ASSERT_TRUE(c.opened) << file << " after round " << round;
            EXPECT_EQ(c.integrity, "ok") << file << " after round " << round;
            if (expected > 0) {
                EXPECT_GE(c.value, expected) << file << " after round " << round;
            }
        }
        highest = expected;
    }
    // The kills must have landed while the game was saving, or the test proves nothing.
    EXPECT_GE(killedWhileSaving, rounds / 2);
    EXPECT_GT(highest, rounds);
    std::filesystem::remove_all(root);
}

} // namespace

TEST(SaveStormE2E, KilledAtRandomMomentsKeepsEveryReportedSave) { KillStorms(16, 20261223); }

// The same with many more kills (slow label).
TEST(SaveStormE2E, ManyKillsKeepEveryReportedSave) { KillStorms(200, 20261225); }
