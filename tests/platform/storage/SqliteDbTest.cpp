#include "platform/storage/SqliteDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "StorageTestSupport.h"

namespace {

struct Mode {
    const char* name;
    bool background;
};
const Mode kModes[] = {{"Background", true}, {"Inline", false}};

class LogCheckpoints : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override { storage::Database::SetBackgroundCheckpoints(GetParam().background); }
    void TearDown() override { storage::Database::SetBackgroundCheckpoints(true); }
};

long long Count(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM t", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return n;
}

// Commits back to back come faster than a checkpoint syncs: the log still stays bounded (the
// committing thread takes the checkpoints over) and every commit is there.
TEST_P(LogCheckpoints, BackToBackCommitsKeepTheLogBoundedAndLoseNothing) {
    TempDir dir;
    const auto file = dir / "t.db";
    storage::Database db;
    ASSERT_EQ(db.Open(file, "CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY, v TEXT)", "test", nullptr),
              storage::Database::OpenResult::opened);
    std::uintmax_t largest = 0;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(db.ExecKept("BEGIN IMMEDIATE"), SQLITE_OK);
        storage::Statement& put = db.Kept("INSERT INTO t(k, v) VALUES(?1, ?2)");
        ASSERT_EQ(put.Bind(1, static_cast<long long>(i)).Bind(2, std::string(300, 'x')).Step(), SQLITE_DONE);
        put.Reset();
        ASSERT_EQ(db.ExecKept("COMMIT"), SQLITE_OK);
        std::error_code ec;
        largest = std::max(largest, std::filesystem::file_size(dir / "t.db-wal", ec));
    }
    // Unbounded, 3,000 commits of a page each would take 12 MiB: the log is moved at the latest
    // at 512 pages of 4 KiB, plus what commits add while the thread's checkpoint ends.
    EXPECT_LT(largest, 4u << 20);
    EXPECT_EQ(Count(file), 3000);
}

// A save moves the whole log into the file: another connection finds nothing left to move.
TEST_P(LogCheckpoints, SaveToFileLeavesTheLogWhollyInTheFile) {
    TempDir dir;
    const auto file = dir / "t.db";
    storage::Database db;
    ASSERT_EQ(db.Open(file, "CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY, v TEXT)", "test", nullptr),
              storage::Database::OpenResult::opened);
    for (int i = 0; i < 40; ++i) {
        storage::Statement& put = db.Kept("INSERT INTO t(k, v) VALUES(?1, 'v')");
        ASSERT_EQ(put.Bind(1, static_cast<long long>(i)).Step(), SQLITE_DONE);
        put.Reset();
    }
    ASSERT_EQ(db.SaveToFile(), SQLITE_OK);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    int log = -1, moved = -1;
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &moved), SQLITE_OK);
    EXPECT_EQ(log, moved);
    sqlite3_close_v2(other);
    EXPECT_EQ(Count(file), 40);
}

INSTANTIATE_TEST_SUITE_P(Modes, LogCheckpoints, ::testing::ValuesIn(kModes),
                         [](const auto& p) { return std::string(p.param.name); });

// Commits at a frame's pace leave the checkpoints to the store's own thread.
TEST(LogCheckpointer, CommitsAtAFramesPaceAreCheckpointedByTheThread) {
    TempDir dir;
    storage::Database db;
    ASSERT_EQ(db.Open(dir / "t.db", "CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY, v TEXT)", "test", nullptr),
              storage::Database::OpenResult::opened);
    for (int i = 0; i < 600 && db.BackgroundCheckpoints() == 0; ++i) {
        storage::Statement& put = db.Kept("INSERT INTO t(k, v) VALUES(?1, ?2)");
        ASSERT_EQ(put.Bind(1, static_cast<long long>(i)).Bind(2, std::string(3000, 'y')).Step(), SQLITE_DONE);
        put.Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(db.BackgroundCheckpoints(), 0);
}

} // namespace
