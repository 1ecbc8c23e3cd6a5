/*
 * Runs a key-value store that several devices share through one SQLite file in a cloud directory,
 * with a separate data directory per device. The usual path is to write through one Device, commit
 * with EndFrame, Synchronize or the store's destruction, then Poll the other and compare the
 * reported reason and keys. A write is readable at once on its own device but reaches the others
 * after a commit, so the order of write, commit and poll carries the meaning of these tests.
 * Others damage, lock, fill or write-protect the shared file and check what stays readable, what
 * is logged and what is shared again afterwards.
 */
#include "platform/storage/SqliteCloudStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

#include "StorageTestSupport.h"

namespace {

using Reason = CloudChangeReason;

// One device: its own data dir against a shared cloud dir, with every report it received.
struct Device {
    // Held by pointer so that a test can reset it to close the store, then call Open on the same
    // directories to play a restart of that device.
    std::unique_ptr<SqliteCloudStore> store;
    std::vector<CloudChange> reports;

    Device(const std::filesystem::path& dataDir, const std::filesystem::path& cloudDir) { Open(dataDir, cloudDir); }
    // The new store is built before the assignment destroys an old one. Tests that restart a
    // device therefore reset store first, so that the old store has committed and closed before
    // the new one reads the same directories.
    void Open(const std::filesystem::path& dataDir, const std::filesystem::path& cloudDir) {
        store = std::make_unique<SqliteCloudStore>(dataDir, cloudDir);
        // With no interval between looks at the file, a Poll right after another device's commit
        // can see it. The last timer test covers the default interval instead.
        store->SetPollInterval(std::chrono::milliseconds(0));
        // The callback keeps this, so a Device must stay at its address while its store lives. A
        // moved Device would leave the callback pushing into the old object.
        store->changed.Subscribe([this](const CloudChange& c) { reports.push_back(c); });
    }
    SqliteCloudStore* operator->() { return store.get(); }
    // Returns the reports that arrive during this call. Clearing first drops older ones, so a test
    // that gets a report here knows it was delivered by Poll and not by an earlier call.
    std::vector<CloudChange> Poll() {
        reports.clear();
        store->Poll();
        return reports;
    }
};

// The order of keys within a report is not part of what the tests demand, so both sides are sorted
// before they are compared.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

struct CloudFixture : ::testing::Test {
    TempDir tmp;
    // Built from tmp, so it must stay declared after it: members are initialized in declaration
    // order. The directory itself is not created here.
    std::filesystem::path cloud = tmp / "cloud";
    // The number is the device's identity: data(1) used twice in a test is one device restarting,
    // while data(2) is a stranger to it.
    std::filesystem::path data(int n) { return tmp / ("device" + std::to_string(n)); }
};

// The same check runs on three sources: the writing store before its commit, a restarted store of
// the same device, and a second device that can know the values from the shared file alone.
TEST_F(CloudFixture, ValuesRoundTripAndConvertBetweenNumbers) {
    // One setter per row, with the answer of all four getters. Numbers convert among themselves,
    // while text is not parsed: the string "5" reads as 0.0, 0 and false, and a number reads as an
    // empty string.
    struct Case {
        const char* key;
        std::function<bool(ICloudStore&, const std::string&)> set;
        double asDouble;
        // A double is cut toward zero and held within range: 2.9 gives 2, -2.9 gives -2, and 1e300
        // gives LLONG_MAX, where a plain cast would be undefined behavior.
        long long asLong;
        bool asBool;
        std::string asText;
    } cases[] = {
        {"d", [](ICloudStore& s, const std::string& k) { return s.SetDouble(k, 2.9); }, 2.9, 2, true, ""},
        {"dneg", [](ICloudStore& s, const std::string& k) { return s.SetDouble(k, -2.9); }, -2.9, -2, true, ""},
        {"dbig", [](ICloudStore& s, const std::string& k) { return s.SetDouble(k, 1e300); }, 1e300, LLONG_MAX, true, ""},
        {"l", [](ICloudStore& s, const std::string& k) { return s.SetLong(k, -9223372036854775807LL - 1); },
         -9223372036854775808.0, -9223372036854775807LL - 1, true, ""},
        {"b", [](ICloudStore& s, const std::string& k) { return s.SetBool(k, true); }, 1.0, 1, true, ""},
        {"bf", [](ICloudStore& s, const std::string& k) { return s.SetBool(k, false); }, 0.0, 0, false, ""},
        {"t", [](ICloudStore& s, const std::string& k) { return s.SetString(k, "5"); }, 0.0, 0, false, "5"},
        {"tsql", [](ICloudStore& s, const std::string& k) { return s.SetString(k, "x'); DROP TABLE kv; --"); }, 0.0,
         0, false, "x'); DROP TABLE kv; --"},
    };
    // Takes the store as a parameter so that it can be run on each of the three stores below. It
    // needs all the cases written and no other key present, since Keys is compared as a whole.
    auto check = [&](SqliteCloudStore& s) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_TRUE(s.HasKey(c.key));
            EXPECT_EQ(s.GetDouble(c.key), c.asDouble);
            EXPECT_EQ(s.GetLong(c.key), c.asLong);
            EXPECT_EQ(s.GetBool(c.key), c.asBool);
            EXPECT_EQ(s.GetString(c.key), c.asText);
        }
        // Keys come back sorted, whatever order they were written in, so no Sorted call is needed
        // here.
        EXPECT_EQ(s.Keys(), (std::vector<std::string>{"b", "bf", "d", "dbig", "dneg", "l", "t", "tsql"}));
        EXPECT_EQ(s.KindOf("d"), ICloudStore::Kind::floating);
        EXPECT_EQ(s.KindOf("l"), ICloudStore::Kind::integer);
        // A false flag keeps its own kind. Stored as a bare 0 it would come back as an integer,
        // here or after the restart.
        EXPECT_EQ(s.KindOf("bf"), ICloudStore::Kind::flag);
        EXPECT_EQ(s.KindOf("t"), ICloudStore::Kind::text);
        EXPECT_EQ(s.KindOf("missing"), ICloudStore::Kind::none);
        EXPECT_FALSE(s.HasKey("missing"));
        EXPECT_EQ(s.GetDouble("missing"), 0.0);
        EXPECT_EQ(s.GetLong("missing"), 0);
        EXPECT_FALSE(s.GetBool("missing"));
        EXPECT_EQ(s.GetString("missing"), "");
    };
    {
        // The inner block closes this store before the same data directory is opened again below.
        Device a(data(1), cloud);
        EXPECT_TRUE(a->Initialize());
        for (const Case& c : cases) EXPECT_TRUE(c.set(*a.store, c.key));
        check(*a.store);  // before the frame ends
        a->EndFrame();
        EXPECT_FALSE(a->HasPendingChanges());
    }
    Device again(data(1), cloud);
    check(*again.store);
    // A new data directory holds nothing yet, so this check passes through the shared file.
    Device other(data(2), cloud);
    check(*other.store);
}

TEST_F(CloudFixture, AnotherDevicesChangesAreReportedWithTheirKeys) {
    Device a(data(1), cloud), b(data(2), cloud);
    // Three kinds in one frame must arrive as one report. The second key and its value carry
    // quotes and SQL, which would break a statement put together from text.
    a->SetLong("LEVEL_01_diamondsCollected", 3);
    a->SetString("k'; DELETE FROM kv; --", "v\"; --");
    a->SetBool("flag", true);
    EXPECT_TRUE(b.Poll().empty()) << "not committed yet";
    a->EndFrame();
    auto got = b.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::serverChange);
    EXPECT_EQ(Sorted(got[0].changedKeys),
              Sorted({"LEVEL_01_diamondsCollected", "k'; DELETE FROM kv; --", "flag"}));
    EXPECT_EQ(b->GetLong("LEVEL_01_diamondsCollected"), 3);
    EXPECT_EQ(b->GetString("k'; DELETE FROM kv; --"), "v\"; --");
    EXPECT_TRUE(b.Poll().empty()) << "reported once";
    EXPECT_TRUE(a.Poll().empty()) << "own writes are not news";

    // A removal and a write back the other way.
    b->Remove("flag");
    // Together with the removal above this makes one commit, so a gets one report. A removed key
    // is listed among the changed keys just like a written one, and the reader tells them apart
    // with HasKey.
    b->SetDouble("LEVEL_02_percentageCompleted", 0.5);
    b->EndFrame();
    got = a.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"flag", "LEVEL_02_percentageCompleted"}));
    EXPECT_FALSE(a->HasKey("flag"));
    EXPECT_EQ(a->GetDouble("LEVEL_02_percentageCompleted"), 0.5);

    // Writing a value a key already holds changes nothing anywhere.
    a->SetLong("LEVEL_01_diamondsCollected", 3);
    // The value equals the stored 3, so nothing is queued. Otherwise an unchanged write would cost
    // a commit and could show up as news on the other devices.
    EXPECT_FALSE(a->HasPendingChanges());
}

TEST_F(CloudFixture, ThisFramesWriteWinsOverAnUnseenRemoteOne) {
    Device a(data(1), cloud), b(data(2), cloud);
    a->SetLong("x", 1);
    a->EndFrame();
    // b has not polled since a's commit, so it holds its own uncommitted 2 while the file holds 1.
    b->SetLong("x", 2);  // not yet committed when a's change is noticed
    b.Poll();
    // Catching up must not replace a value that still waits to be written. If Poll had taken a's 1
    // here, b's later commit would lose the 2.
    EXPECT_EQ(b->GetLong("x"), 2);
    b->EndFrame();
    a.Poll();
    EXPECT_EQ(a->GetLong("x"), 2);
}

TEST_F(CloudFixture, ReportsWaitForASubscriber) {
    {
        Device a(data(1), cloud);
        // There is no EndFrame: leaving the block destroys the store, which commits the write. The
        // report checked below depends on that.
        a->SetLong("x", 1);
    }
    SqliteCloudStore late(data(2), cloud);
    late.Poll();  // nobody listens yet
    std::vector<CloudChange> got;
    late.changed.Subscribe([&](const CloudChange& c) { got.push_back(c); });
    // The first Poll found the change with no subscriber to tell, so the report was held back.
    // This one delivers it once, still with the reason of a first start.
    late.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::initialSync);
}

// Follows device 1 through restarts. Meeting a cloud for the first time gives initialSync, changes
// in the remembered cloud give serverChange, and a cloud other than the remembered one gives
// accountChange.
TEST_F(CloudFixture, StartReasonsFollowWhatTheDeviceRemembers) {
    const auto otherCloud = tmp / "other-cloud";
    {
        // Device 9 fills both clouds, so that device 1, the one under test, still has no memory of
        // either when it first starts.
        Device seed(data(9), cloud);
        seed->SetLong("a", 1);
        seed->SetLong("b", 2);
        Device seed2(data(9), otherCloud);
        seed2->SetString("c", "3");
    }
    // First start against a cloud with values.
    Device d(data(1), cloud);
    auto got = d.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::initialSync);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"a", "b"}));
    // Closing here lets the next Open start from what the device stored about the cloud, as a
    // restarted program would.
    d.store.reset();

    // Same device, same cloud, nothing new: no report.
    d.Open(data(1), cloud);
    EXPECT_TRUE(d.Poll().empty());
    d.store.reset();

    // Changes made while the device was away arrive as server changes; its own do not.
    d.Open(data(1), cloud);
    // Committed by the reset below. It must be missing from the next report, since a device's own
    // writes are not news to it even after a restart.
    d->SetLong("mine", 1);
    d.store.reset();
    {
        Device other(data(2), cloud);
        // While device 1 is closed, b goes from 2 to 20 and n is new. The untouched a stays out of
        // the report.
        other->SetLong("b", 20);
        other->SetLong("n", 5);
    }
    d.Open(data(1), cloud);
    got = d.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::serverChange);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"b", "n"}));
    EXPECT_EQ(d->GetLong("b"), 20);
    d.store.reset();
    // The changes reported in the previous run were remembered as seen, so this restart has
    // nothing to tell.
    d.Open(data(1), cloud);
    EXPECT_TRUE(d.Poll().empty());
    d.store.reset();

    // Another cloud dir than last time.
    d.Open(data(1), otherCloud);
    got = d.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::accountChange);
    // Only the new cloud's key is listed. Keys of the former cloud, such as a and b, are gone from
    // the store without being named, so a listener must reread its values on this reason.
    EXPECT_EQ(got[0].changedKeys, std::vector<std::string>{"c"});
    EXPECT_EQ(d->GetString("c"), "3");
    EXPECT_FALSE(d->HasKey("a"));

    // A fresh device against an empty cloud has nothing to report.
    Device fresh(data(3), tmp / "empty-cloud");
    EXPECT_TRUE(fresh.Poll().empty());
}

// Each case fills a fresh store up to one limit, then makes a write that would pass it. The write
// must be refused whole, logged, and reported for the key concerned.
TEST_F(CloudFixture, LimitViolationsAreReportedAndNothingIsWritten) {
    struct Case {
        const char* name;
        // Brings the store to the edge of the limit. A failed ASSERT inside it returns from the
        // lambda alone, and the case goes on.
        void (*fill)(ICloudStore&);
        std::string key;
        std::string value;
        const char* logText;
    } cases[] = {
        {"key of 65 bytes", [](ICloudStore&) {}, std::string(65, 'k'), "v", "longer than 64 bytes"},
        {"key 1025", [](ICloudStore& s) {
             // Fills all 1024 places, so the next new key is the 1025th.
             for (int i = 0; i < 1024; ++i) ASSERT_TRUE(s.SetBool("key" + std::to_string(i), true));
         }, "one-too-many", "v", "more than 1024 keys"},
        {"over 1 MB", [](ICloudStore& s) {
             // keys plus values: 4 + 1048564 + 1 + 7 = 1048576, the whole budget
             ASSERT_TRUE(s.SetString("blob", std::string(1048564, 'x')));
             // Uses up the last bytes. Replacing this 7-byte value by the 8-byte "12345678" would
             // make 1048577, one byte over the limit.
             ASSERT_TRUE(s.SetString("k", "1234567"));
         }, "k", "12345678", "more than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        LogCapture log;
        Device a(t / "d1", t / "cloud");
        c.fill(*a.store);
        // Commits the fill, so that the second device opened at the end can read the value from
        // before the refusal.
        a->EndFrame();
        // Empty in the first two cases, where the key does not exist yet, and "1234567" in the
        // third, where an existing value must survive the refused replacement.
        const std::string before = a->GetString(c.key);
        EXPECT_FALSE(a->SetString(c.key, c.value));
        EXPECT_EQ(a->GetString(c.key), before);
        a->EndFrame();
        // The refusal is announced by Poll and not from within SetString, where the listener would
        // run in the middle of the caller's write.
        auto got = a.Poll();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].reason, Reason::quotaViolation);
        EXPECT_EQ(got[0].changedKeys, std::vector<std::string>{c.key});
        EXPECT_EQ(log.CountContaining(c.logText), 1);
        Device b(t / "d2", t / "cloud");
        EXPECT_EQ(b->GetString(c.key), before);
    }
    // Exactly at the limits is allowed.
    Device a(data(1), cloud);
    // 64 bytes is the longest key accepted; the first case above showed 65 being refused.
    EXPECT_TRUE(a->SetLong(std::string(64, 'k'), 1));
}

TEST_F(CloudFixture, CorruptCloudFileIsMovedAsideAndStartsEmpty) {
    // No store has run yet in this test, so the directory has to be made before the file can be
    // put there.
    std::filesystem::create_directories(cloud);
    const auto file = cloud / SqliteCloudStore::fileName;
    const std::string garbage(4096, '\x7f');
    WriteBytes(file, garbage);
    LogCapture log;
    {
        Device a(data(1), cloud);
        EXPECT_TRUE(a->Initialize());
        EXPECT_EQ(a->KeyCount(), 0u);
        // The replacement file must work at once; the second device reads this value back from it
        // below.
        EXPECT_TRUE(a->SetLong("x", 4));
    }
    EXPECT_EQ(log.CountContaining(file.string() + " is corrupt"), 1);
    const auto moved = FilesStartingWith(cloud, "cloud.db.corrupt-");
    ASSERT_EQ(moved.size(), 1u);
    // The damaged file is renamed with its bytes untouched, so its contents can still be examined.
    EXPECT_EQ(ReadBytes(moved[0]), garbage);
    Device b(data(2), cloud);
    EXPECT_EQ(b->GetLong("x"), 4);
}

// Every kind of damage to cloud.db is recovered as the preferences recover it: moved aside, a
// new file, and the values this device held written into it.
TEST_F(CloudFixture, DamagedCloudFilesAreMovedAsideAndSharingGoesOn) {
    struct Case {
        const char* name;
        // Gets the path of a sound database that no store has open and leaves a damaged one there.
        void (*damage)(const std::filesystem::path& file);
    } cases[] = {
        {"schema format out of range", [](const std::filesystem::path& file) {
             std::string bytes = ReadBytes(file);
             // Bytes 44 to 47 of the SQLite header hold the schema format as a big-endian number.
             // SQLite knows formats 1 to 4, so 9 makes it refuse a file whose pages are otherwise
             // whole.
             bytes[44] = bytes[45] = bytes[46] = 0;
             bytes[47] = 9;
             WriteBytes(file, bytes);
         }},
        {"foreign tables kv and meta", [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             // The table names match what the store uses but the columns do not, so a check by
             // name alone would accept this file.
             sqlite3_exec(db, "CREATE TABLE kv(k TEXT, v BLOB); CREATE TABLE meta(a, b); INSERT INTO kv VALUES('x', 1)",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto cloudDir = dir / "cloud";
        const auto file = cloudDir / SqliteCloudStore::fileName;
        {
            Device a(dir / "a", cloudDir);
            a->SetLong("before", 3);
        }
        // A leftover write-ahead log could be replayed over the damaged file at the next open and
        // hide the damage.
        for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
        c.damage(file);
        LogCapture log;
        {
            Device a(dir / "a", cloudDir);
            EXPECT_TRUE(a->Initialize());
            // Recovery has to end on a working shared file. Keeping the values in memory would
            // also make them readable, so that outcome is ruled out here and by the log count
            // below.
            EXPECT_TRUE(a->IsShared());
            EXPECT_TRUE(a->SetLong("after", 4));
            EXPECT_TRUE(a->Synchronize());
        }
        EXPECT_EQ(log.CountContaining(file.string() + " is corrupt"), 1);
        EXPECT_EQ(log.CountContaining("in memory only"), 0);
        EXPECT_EQ(FilesStartingWith(cloudDir, "cloud.db.corrupt-").size(), 1u);
        Device b(dir / "b", cloudDir);
        EXPECT_EQ(b->GetLong("after"), 4);
    }
}

// Runs fixed SQL on the shared file as another program would.
void RawSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The stores under test have the same file open, so a lock held for a moment is waited for, up
    // to two seconds.
    sqlite3_busy_timeout(db, 2000);
    // EXPECT and not ASSERT, so that the connection is closed even when the statement fails.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

long long RawCounter(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    // Stays -1 if any step below fails, which the caller's test for a positive counter then
    // catches. Finalizing a null statement does nothing, so the cleanup needs no branches.
    long long v = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE name = 'counter'", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

// A change counter at its largest value is numbered anew: no overflow, and no device skips
// the changes that follow.
TEST_F(CloudFixture, AChangeCounterAtItsEndIsNumberedAnew) {
    // Two counters that cannot simply be counted on from: the largest 64-bit value, where adding
    // one would overflow, and a negative one.
    for (const char* counter : {"9223372036854775807", "-5"}) {
        SCOPED_TRACE(counter);
        TempDir dir;
        const auto cloudDir = dir / "cloud";
        Device a(dir / "a", cloudDir), b(dir / "b", cloudDir);
        ASSERT_TRUE(b->SetLong("fromB", 1));
        ASSERT_TRUE(b->Synchronize());
        a.Poll();
        RawSql(cloudDir / SqliteCloudStore::fileName,
               (std::string("UPDATE meta SET value = ") + counter + " WHERE name = 'counter'").c_str());
        // Both devices look at the file with the altered counter before the next write, so both
        // have met the old number when the numbering changes.
        a.Poll();
        b.Poll();
        LogCapture log;
        ASSERT_TRUE(a->SetLong("x", 7));
        ASSERT_TRUE(a->Synchronize());
        EXPECT_EQ(log.CountContaining("numbered anew"), 1);
        const long long after = RawCounter(cloudDir / SqliteCloudStore::fileName);
        EXPECT_GT(after, 0);
        // Shows that counting started again from a small number, leaving ample room before the end
        // is reached once more.
        EXPECT_LT(after, 100);
        // b has met the old number, and the new one may be far lower. If b took up only changes
        // numbered above the last it saw, it would miss x.
        std::vector<CloudChange> got = b.Poll();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(b->GetLong("x"), 7);
        // Later changes keep reaching both ways.
        ASSERT_TRUE(b->SetLong("y", 8));
        ASSERT_TRUE(b->Synchronize());
        a.Poll();
        EXPECT_EQ(a->GetLong("y"), 8);
        // A newcomer reads the whole file, so values from before and after the renumbering must
        // both still be there.
        Device c(dir / "c", cloudDir);
        EXPECT_EQ(c->GetLong("fromB"), 1);
        EXPECT_EQ(c->GetLong("x"), 7);
    }
}

// A row whose value does not match its type code reads as missing on both read paths: at
// start-up and when another device's change is caught up with.
TEST_F(CloudFixture, ARowWhoseValueDoesNotMatchItsTypeIsIgnoredOnBothPaths) {
    Device a(data(1), cloud);
    ASSERT_TRUE(a->SetLong("keep", 1));
    ASSERT_TRUE(a->Synchronize());
    // Brings a up to date, so that the rows added below are the only thing its next Poll can find.
    a.Poll();
    LogCapture log;
    // The counter rises in the same transaction as the rows that carry it as their version, so a
    // takes this for a normal commit by another device and reads the rows.
    RawSql(cloud / SqliteCloudStore::fileName,
           "BEGIN; UPDATE meta SET value = value + 1 WHERE name = 'counter';"
           "INSERT INTO kv(key, type, value, version, device) VALUES"
           " ('flag', 3, x'01', (SELECT value FROM meta WHERE name = 'counter'), 'other/1'),"
           " ('word', 4, 12, (SELECT value FROM meta WHERE name = 'counter'), 'other/1'),"
           " ('odd', 9, 1, (SELECT value FROM meta WHERE name = 'counter'), 'other/1'); COMMIT");
    const std::vector<CloudChange> got = a.Poll();
    // Ignored rows must not be announced either, or a listener would be sent to keys that do not
    // exist.
    EXPECT_TRUE(got.empty());
    Device fresh(data(2), cloud);
    for (SqliteCloudStore* s : {a.store.get(), fresh.store.get()}) {
        EXPECT_FALSE(s->GetBool("flag"));
        EXPECT_FALSE(s->HasKey("flag"));
        EXPECT_EQ(s->GetString("word"), "");
        EXPECT_FALSE(s->HasKey("odd"));
        EXPECT_EQ(s->GetLong("keep"), 1);
    }
    // Two messages for two stores, although each met three bad rows, so the message does not
    // repeat per row.
    EXPECT_EQ(log.CountContaining("unknown kind; they are ignored"), 2);
}

// A cloud dir on a full disk: writes wait in memory, Synchronize says they are not written,
// and once space returns they reach the shared file and the other devices.
TEST_F(CloudFixture, AFullDiskDelaysWritesUntilSpaceReturns) {
    // The shared file's tables and log need more room than the preferences' 64 KiB.
    TinyFilesystem fs("256k");
    if (fs.path.empty()) GTEST_SKIP() << "cannot mount a small filesystem here (needs root)";
    const auto cloudDir = fs.path / "cloud";
    // Filled before the store exists, so the shared file cannot even be set up, and the store
    // starts in memory.
    fs.Fill();
    LogCapture log;
    Device a(data(1), cloudDir);
    EXPECT_FALSE(a->IsShared());
    ASSERT_TRUE(a->SetLong("x", 5));
    a->EndFrame();
    EXPECT_FALSE(a->Synchronize());
    // A second failed try must not log again; the count below covers both.
    EXPECT_FALSE(a->Synchronize());
    EXPECT_EQ(a->GetLong("x"), 5);
    EXPECT_EQ(log.CountContaining("in memory only"), 1);
    fs.Free();
    // One call has to do two things now: set up the shared file that was impossible at the start,
    // and write the values that waited.
    EXPECT_TRUE(a->Synchronize());
    EXPECT_TRUE(a->IsShared());
    // Repeated commits to one key must not use up the small disk themselves, so the room taken by
    // earlier commits has to be used again.
    for (int frame = 0; frame < 100; ++frame) {
        ASSERT_TRUE(a->SetLong("frame", frame));
        EXPECT_TRUE(a->Synchronize()) << frame;
    }
    Device b(data(2), cloudDir);
    EXPECT_EQ(b->GetLong("x"), 5);
    EXPECT_EQ(b->GetLong("frame"), 99);
}

TEST_F(CloudFixture, UnusableCloudDirKeepsValuesInMemory) {
    // A plain file stands where the cloud directory should be, so neither the directory nor a
    // database in it can be made.
    WriteBytes(tmp / "not-a-dir", "x");
    LogCapture log;
    Device a(data(1), tmp / "not-a-dir");
    EXPECT_FALSE(a->Initialize());
    EXPECT_EQ(log.CountContaining("in memory only"), 1);
    EXPECT_TRUE(a->SetLong("x", 1));
    a->EndFrame();
    EXPECT_EQ(a->GetLong("x"), 1);
    // False tells the caller that the value readable above has not reached the shared file.
    EXPECT_FALSE(a->Synchronize());
    EXPECT_TRUE(a.Poll().empty());
}

TEST_F(CloudFixture, StoredValuesAreStillReadWhenTheCloudDirIsReadOnly) {
    {
        Device a(data(1), cloud);
        a->SetLong("kept", 7);
        a->SetString("name", "seven");
        ASSERT_TRUE(a->Synchronize());
    }
    ::chmod(cloud.c_str(), 0555);
    ::chmod(tmp.path.c_str(), 0755);
    // Runs in a child because giving up root cannot be undone, and passes its findings back as one
    // string. The group is dropped before the user, since an ordinary user may no longer change
    // it.
    const std::string facts = FromChild([&] {
        // Root writes anywhere: drop to an ordinary user to see a read-only folder.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no setuid");
        LogCapture log;
        Device b(data(2), cloud);
        std::string out = b->Initialize() ? "shared " : "memory ";
        out += std::to_string(b->GetLong("kept")) + " " + b->GetString("name") + " ";
        out += std::to_string(log.CountContaining("its values are read")) + " ";
        b->SetLong("new", 1);
        b->EndFrame();
        out += std::to_string(b->GetLong("new")) + " ";
        out += b->Synchronize() ? "acknowledged" : "waiting";
        return out;
    });
    ::chmod(cloud.c_str(), 0755);
    // In order: Initialize returned false, both stored values were read, one message said so, the
    // new value is readable in memory, and Synchronize did not claim it was written. A failed
    // change of user gives "no setuid" and fails here.
    EXPECT_EQ(facts, "memory 7 seven 1 1 waiting");
    Device c(data(3), cloud);
    EXPECT_EQ(c->GetLong("kept"), 7);
    EXPECT_FALSE(c->HasKey("new"));
}

TEST_F(CloudFixture, DamagedDeviceRecordIsMovedAsideAndTheDeviceStartsAsNew) {
    // Text that is no JSON, JSON that is no object, and a device id of the wrong type or empty.
    // None of them can identify the device.
    const char* records[] = {"{not json", "[]", R"({"deviceId": 5})", R"({"deviceId": ""})"};
    for (const char* content : records) {
        SCOPED_TRACE(content);
        TempDir t;
        {
            Device seed(t / "d1", t / "cloud");
            seed->SetLong("a", 1);
        }
        const auto record = t / "d1" / SqliteCloudStore::deviceFileName;
        WriteBytes(record, content);
        LogCapture log;
        Device d(t / "d1", t / "cloud");
        auto got = d.Poll();
        ASSERT_EQ(got.size(), 1u);
        // The device has used this cloud before, but without its record it counts as new and gets
        // everything as a first sync.
        EXPECT_EQ(got[0].reason, Reason::initialSync);
        EXPECT_EQ(log.CountContaining(record.string()), 1);
        const auto moved = FilesStartingWith(t / "d1", "cloud-device.json.corrupt-");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(ReadBytes(moved[0]), content);
    }
    // Fields of the wrong kind in an otherwise sound record read as missing.
    {
        Device seed(data(1), cloud);
        seed->SetLong("a", 1);
    }
    const auto record = data(1) / SqliteCloudStore::deviceFileName;
    // The id is usable, so this record is kept, but its memory of the cloud is not.
    WriteBytes(record, R"({"deviceId": "abc", "cloudDir": 7, "cloudId": [], "lastSeen": "x"})");
    Device d(data(1), cloud);
    auto got = d.Poll();
    ASSERT_EQ(got.size(), 1u);
    // A known device that cannot recognize the cloud sees it as another one, hence accountChange
    // and not the initialSync of a new device.
    EXPECT_EQ(got[0].reason, Reason::accountChange);
}

} // namespace

namespace {

TEST_F(CloudFixture, ChangesAreNoticedWithinASecondOnTheDefaultTimer) {
    // Plain stores and not Device, whose Open would set the poll interval to zero.
    SqliteCloudStore a(data(1), cloud), b(data(2), cloud);
    std::vector<CloudChange> got;
    b.changed.Subscribe([&](const CloudChange& c) { got.push_back(c); });
    b.Poll();
    a.SetLong("x", 1);
    a.EndFrame();
    const auto start = std::chrono::steady_clock::now();
    // Gives up after two seconds so that a missed change fails the test instead of hanging it. The
    // tighter limit of one second is checked after the loop.
    while (got.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        b.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));  // one frame
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(got[0].changedKeys, std::vector<std::string>{"x"});
}

} // namespace

namespace {

// Another process holding the write lock past the busy timeout: the frame's changes wait in
// memory, the failure is logged once, and they go out once the lock is free.
TEST_F(CloudFixture, ALockedFileDelaysWritesWithoutLosingThem) {
    Device a(data(1), cloud);
    a->SetLong("x", 1);
    a->EndFrame();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((cloud / SqliteCloudStore::fileName).c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once without changing anything, so a can still read
    // but its commit cannot start.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture log;
    a->SetLong("x", 2);
    a->EndFrame();
    EXPECT_TRUE(a->HasPendingChanges());
    EXPECT_EQ(a->GetLong("x"), 2);
    // Still locked. This frame must neither drop the waiting change nor log the failure again.
    a->EndFrame();
    EXPECT_EQ(log.CountContaining("changes are kept and retried"), 1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(a->Synchronize());
    EXPECT_FALSE(a->HasPendingChanges());
    Device b(data(2), cloud);
    EXPECT_EQ(b->GetLong("x"), 2);
}

} // namespace

namespace {

// Two devices each add a key the other has not seen yet; together they would pass the key
// limit, so the later commit refuses its new key and keeps its other writes.
TEST_F(CloudFixture, LimitsHoldForTheSharedFileAcrossDevices) {
    Device a(data(1), cloud), b(data(2), cloud);
    // 1023 keys leave one free place, which both devices then believe they can take.
    for (int i = 0; i < 1023; ++i) ASSERT_TRUE(a->SetBool("key" + std::to_string(i), true));
    a->EndFrame();
    b.Poll();
    ASSERT_EQ(b->KeyCount(), 1023u);
    EXPECT_TRUE(a->SetLong("from-a", 1));
    EXPECT_TRUE(b->SetLong("from-b", 2));  // fits what b knows
    EXPECT_TRUE(b->SetBool("key5", false));
    // a commits first and takes the last place, so the file is full before b tries to write.
    a->EndFrame();
    LogCapture log;
    // Succeeds although one key is refused, since the rest of b's writes did reach the file.
    EXPECT_TRUE(b->Synchronize());
    EXPECT_FALSE(b->HasKey("from-b"));
    EXPECT_TRUE(b->HasKey("from-a"));
    auto got = b.Poll();
    ASSERT_FALSE(got.empty());
    // The refusal comes first. The size is left open because a's new key may be reported in the
    // same Poll.
    EXPECT_EQ(got[0].reason, Reason::quotaViolation);
    EXPECT_EQ(got[0].changedKeys, std::vector<std::string>{"from-b"});
    EXPECT_EQ(log.CountContaining("other devices' keys leave no room"), 1);
    Device c(data(3), cloud);
    EXPECT_EQ(c->KeyCount(), 1024u);
    EXPECT_FALSE(c->HasKey("from-b"));
    EXPECT_FALSE(c->GetBool("key5")) << "b's other write went out";
}

} // namespace

namespace {

// Every process is a device: a write committed by another process is news to this one.
TEST_F(CloudFixture, AnotherProcessIsAnotherDevice) {
    Device here(data(1), cloud);
    here->SetLong("LEVEL_03_crownsCollected", 1);
    here->EndFrame();
    // The open store is copied into the child too, but an SQLite connection must not be used
    // across a fork, so the child opens its own. It leaves through _exit, which skips the
    // destructor of the inherited one.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        engine::Log::SetLevel(engine::LogLevel::none);
        SqliteCloudStore there(data(2), cloud);
        there.SetLong("LEVEL_03_crownsCollected", 3);
        there.SetString("playerSettings_x", "y");
        // The exit code tells the parent whether this commit went through: 0 if nothing is left
        // pending.
        there.EndFrame();
        ::_exit(there.HasPendingChanges() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto got = here.Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::serverChange);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"LEVEL_03_crownsCollected", "playerSettings_x"}));
    EXPECT_EQ(here->GetLong("LEVEL_03_crownsCollected"), 3);
}

} // namespace
