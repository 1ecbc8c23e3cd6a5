/*
 * Checks that a store survives the sudden death of its writer. A forked child writes numbered
 * frames without end and sends each number through a pipe once the frame is committed, while the
 * parent kills it after a random delay. The parent then checks the database file, reopens the
 * store and compares the last stored frame with the last number it was sent. All rounds share one
 * directory, so each child goes on from what the previous one left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "StorageTestSupport.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqlitePrefs.h"

namespace {

// One store kind as the child writes it and the parent reads it back.
struct Kind {
    const char* name;
    const char* file;  // in the dir the store writes
    long long (*last)(const std::filesystem::path& dir);
    // Gives -1 for a slot that was never written, which no frame number can equal.
    long long (*valueOf)(const std::filesystem::path& dir, int slot);
    // Never returns; the child ends by a signal.
    void (*writeLoop)(const std::filesystem::path& dir, int reportFd);
};

// GoogleTest finds this by its name and argument type and prints the kind's name in place of the
// struct's raw bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// Frame i writes slot i % 50, so old rows are overwritten and the newest 50 frames each have a
// slot of their own. With 120 as the last frame, slots must hold 71 to 120, which lets the test
// check them by number.
constexpr int kSlots = 50;

void Report(int fd, long long i) {
    // Goes straight to the pipe without a user-space buffer, so a number once written outlives the
    // child. A write this small is atomic on a pipe, so the parent never reads half a number.
    ssize_t n = ::write(fd, &i, sizeof i);
    (void)n;
}

const Kind kKinds[] = {
    {"prefs", SqlitePrefs::fileName,
     [](const std::filesystem::path& dir) { return static_cast<long long>(SqlitePrefs(dir).GetInt("last")); },
     [](const std::filesystem::path& dir, int slot) {
         return static_cast<long long>(SqlitePrefs(dir).GetInt("k" + std::to_string(slot), -1));
     },
     [](const std::filesystem::path& dir, int fd) {
         SqlitePrefs prefs(dir);
         for (int i = prefs.GetInt("last") + 1;; ++i) {
             prefs.SetInt("k" + std::to_string(i % kSlots), i);
             // Length and letter vary with the frame, so row sizes keep changing: frame 57 writes
             // 257 times the letter f.
             prefs.SetString("text" + std::to_string(i % kSlots), std::string(200 + i % 300, 'a' + i % 26));
             prefs.SetInt("last", i);
             prefs.EndFrame();
             // Must follow EndFrame: a number sent earlier would promise a frame that a kill could
             // still undo.
             Report(fd, i);
         }
     }},
    {"cloud", SqliteCloudStore::fileName,
     [](const std::filesystem::path& dir) { return SqliteCloudStore(dir / "data", dir).GetLong("last"); },
     [](const std::filesystem::path& dir, int slot) {
         SqliteCloudStore s(dir / "data", dir);
         return s.HasKey("k" + std::to_string(slot)) ? s.GetLong("k" + std::to_string(slot)) : -1;
     },
     [](const std::filesystem::path& dir, int fd) {
         SqliteCloudStore cloud(dir / "data", dir);
         for (long long i = cloud.GetLong("last") + 1;; ++i) {
             cloud.SetLong("k" + std::to_string(i % kSlots), i);
             cloud.SetString("text" + std::to_string(i % kSlots), std::string(200 + i % 300, 'a' + i % 26));
             cloud.SetLong("last", i);
             cloud.EndFrame();
             cloud.Poll();
             Report(fd, i);
         }
     }},
};

std::string IntegrityCheck(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    // Opened without the create flag, so a missing file is an error and not a new empty database.
    // Write access lets SQLite recover from a journal the killed writer left.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // Comes after the verdict is copied, as the column text belongs to the statement.
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return verdict;
}

class CrashSafety : public ::testing::TestWithParam<Kind> {};

TEST_P(CrashSafety, KilledWriterNeverLosesACommittedFrameNorCorruptsTheFile) {
    const Kind& kind = GetParam();
    TempDir dir;
    std::mt19937 rng(20261223);
    std::uniform_int_distribution<int> delayUs(500, 40000);
    long long lastReported = 0;
    int kills = 0;
    for (int round = 0; round < 30; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            ::alarm(30);  // never outlive a parent that failed to kill
            engine::Log::SetLevel(engine::LogLevel::none);
            kind.writeLoop(dir.path, fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        // Waits 0.5 to 40 ms plus 0, 20 or 40 ms by round, so kills land in start-up as well as in
        // later frames. The parent has closed its own write end by now; otherwise the read loop
        // below would never meet the end of the pipe.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng) + (round % 3) * 20000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Counts only deaths by SIGKILL, so a child ended by its alarm or by a crash of its own
        // shows up in the final count.
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
        long long v;
        while (::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) lastReported = std::max(lastReported, v);
        ::close(fds[0]);

        SCOPED_TRACE("round " + std::to_string(round) + ", child reported " + std::to_string(lastReported));
        if (!std::filesystem::exists(dir / kind.file)) {
            ASSERT_EQ(lastReported, 0) << "killed before the store was created";
            continue;
        }
        // Runs before the parent opens the store, so the file is judged as the kill left it.
        ASSERT_EQ(IntegrityCheck(dir / kind.file), "ok");
        ASSERT_TRUE(FilesStartingWith(dir.path, std::string(kind.file) + ".corrupt").empty());
        const long long last = kind.last(dir.path);
        // Every reported frame is there; at most the one frame after it may be too.
        ASSERT_GE(last, lastReported);
        // One frame more is possible when the kill falls between EndFrame and Report.
        ASSERT_LE(last, lastReported + 1);
        // The frame is whole: every slot holds its newest write up to `last`.
        for (long long j = std::max(1LL, last - kSlots + 1); j <= last; j += 7)
            ASSERT_EQ(kind.valueOf(dir.path, static_cast<int>(j % kSlots)), j);
        // A committed but unreported frame joins the baseline, so the next round must still find
        // it even if its child reports nothing.
        lastReported = last;
    }
    EXPECT_EQ(kills, 30);
    EXPECT_GT(lastReported, 30) << "the child should get through many frames";
}

INSTANTIATE_TEST_SUITE_P(Stores, CrashSafety, ::testing::ValuesIn(kKinds),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
