/*
 * Runs the Redis-backed store against a real redis-server and checks what players would notice:
 * values survive outages and restarts, no commit is applied twice, and concurrent writes keep the
 * better value. Most tests open several stores as separate devices of one player, write through
 * one and read through another. A write goes from SetLong and its kin through EndFrame or
 * Synchronize to the commit script on the server, and other devices pick it up as they Poll. Some
 * tests bypass the store and plant or inspect server state with raw commands, which ties them to
 * the script's key names, arguments and reply format.
 */
#include "platform/storage/RedisCloudStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "RedisServer.h"
#include "StorageTestSupport.h"
#include "platform/storage/RedisLoop.h"
#include "platform/storage/RedisScripts.h"

namespace {

TEST(RedisAddressTest, ParsesUrlsAndNamesWhatIsWrong) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        int db;
        const char* player;
        const char* password;
        const char* error;  // empty: parses
    } cases[] = {
        {"redis://127.0.0.1:6380/2?player=p1", "127.0.0.1", 6380, 2, "p1", "", ""},
        {"redis://cloud.example/?player=a.b_c-D", "cloud.example", 6379, 0, "a.b_c-D", "", ""},
        {"redis://:s3cret@h:1/0?player=x", "h", 1, 0, "x", "s3cret", ""},
        {"redis://user:pw@h?player=x", "h", 6379, 0, "x", "pw", ""},
        {"redis://[::1]:7000/1?player=x", "::1", 7000, 1, "x", "", ""},
        {"http://h/?player=x", "", 0, 0, "", "", "does not start with redis://"},
        {"redis://h:0/0?player=x", "", 0, 0, "", "", "the port is not 1-65535"},
        {"redis://h:99999?player=x", "", 0, 0, "", "", "the port is not 1-65535"},
        {"redis://h/zero?player=x", "", 0, 0, "", "", "the database 'zero' is not a number"},
        {"redis://h/0", "", 0, 0, "", "", "names no player"},
        {"redis://h/0?player=a}:b", "", 0, 0, "", "", "the player id must be"},
        {"redis://h/0?player=x&colour=red", "", 0, 0, "", "", "unknown parameter 'colour'"},
        {"redis://:pw@/0?player=x", "", 0, 0, "", "", "names no host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        auto a = RedisAddress::Parse(c.url, &error);
        // An empty error text marks a row that must parse; for the others the host, port and
        // remaining columns are just fillers.
        if (*c.error) {
            EXPECT_FALSE(a);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(a) << error;
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->db, c.db);
        EXPECT_EQ(a->player, c.player);
        EXPECT_EQ(a->password, c.password);
        // With a password, the description must not contain it; without one, the search is for
        // "@", so no empty credentials part may appear either.
        EXPECT_EQ(a->Describe().find(c.password[0] ? c.password : "@"), std::string::npos) << "no secret in logs";
    }
}

// Gives each test its own folder and its own server, which is constructed but not started. A test
// starts the server itself, so it can also open stores while nothing is listening.
struct RedisFixture : ::testing::Test {
    TempDir tmp;
    RedisServer server;
    // Skipping in SetUp keeps the test body from running at all, so the tests need no check of
    // their own.
    void SetUp() override {
        if (!RedisServer::Installed()) GTEST_SKIP() << "no redis-server on this machine";
    }
    // Works before the server is started, because its port is fixed when the RedisServer object is
    // made.
    RedisAddress Address(const std::string& player = "p", const std::string& password = "") {
        std::string why;
        auto a = RedisAddress::Parse(server.Url(player, password), &why);
        EXPECT_TRUE(a) << why;
        return *a;
    }
    // The device number picks the local folder: two numbers act as two devices, while reusing a
    // number would reopen the same local data. The short timeouts keep tests with a dead server
    // quick.
    std::unique_ptr<RedisCloudStore> Open(int device, const std::string& player = "p", const std::string& password = "") {
        RedisCloudStore::Options o;
        o.connectTimeout = std::chrono::milliseconds(300);
        o.syncTimeout = std::chrono::milliseconds(1500);
        return std::make_unique<RedisCloudStore>(tmp / ("device" + std::to_string(device)), Address(player, password), o);
    }
    // Polls until pred holds or 3 s pass.
    static bool PollUntil(RedisCloudStore& s, const std::function<bool()>& pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            // Polls before testing the condition, so a change that has already arrived is seen on
            // the first round without sleeping.
            s.Poll();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(RedisFixture, ServerDownAtStartPlaysLocallyAndSyncsWhenItAnswers) {
    LogCapture log;
    auto a = Open(1);  // nothing listens on the port yet
    EXPECT_FALSE(a->IsConnected());
    EXPECT_TRUE(a->SetLong("LEVEL_01_best", 7));
    // Ends the frame with the server down: the value must stay readable locally and count as
    // pending rather than be lost.
    a->EndFrame();
    EXPECT_EQ(a->GetLong("LEVEL_01_best"), 7);
    EXPECT_TRUE(a->HasPendingChanges());
    a->Poll();
    EXPECT_EQ(log.CountContaining("cannot reach"), 1);
    EXPECT_EQ(log.CountContaining("syncing when the server answers"), 1);

    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(PollUntil(*a, [&] { return !a->HasPendingChanges(); }));
    EXPECT_EQ(log.CountContaining("cannot reach"), 1) << "said once, not at every retry";
    auto b = Open(2);
    EXPECT_EQ(b->GetLong("LEVEL_01_best"), 7);
}

TEST_F(RedisFixture, RestartWithItsDataSendsQueuedCommitsOnce) {
    // With the append-only file synced on every write, an acknowledged commit is on disk before
    // the server stops, so the restart brings it back.
    ASSERT_TRUE(server.Start({"--appendonly", "yes", "--appendfsync", "always"}));
    auto a = Open(1);
    a->SetLong("x", 1);
    ASSERT_TRUE(a->Synchronize());
    const std::string counterBefore = server.Command({"HGET", "vorlen:{p}:meta", "counter"});
    server.Stop();
    // Two frames end while the server is down, which must leave two separate commits in the queue.
    a->SetLong("y", 2);
    a->EndFrame();
    a->SetLong("z", 3);
    a->EndFrame();
    ASSERT_TRUE(server.Start({"--appendonly", "yes", "--appendfsync", "always"}));
    EXPECT_EQ(server.Command({"HGET", "vorlen:{p}:meta", "counter"}), counterBefore) << "kept its data";
    EXPECT_TRUE(PollUntil(*a, [&] { return !a->HasPendingChanges(); }));
    // Each queued commit raises the counter by one: from 1, say, it must end at 3. A merged pair
    // would give 2, and a commit applied twice would give 4.
    EXPECT_EQ(server.Command({"HGET", "vorlen:{p}:meta", "counter"}), std::to_string(std::stoll(counterBefore) + 2));
    auto b = Open(2);
    EXPECT_EQ(b->GetLong("x"), 1);
    EXPECT_EQ(b->GetLong("y"), 2);
    EXPECT_EQ(b->GetLong("z"), 3);
}

// Started without extra arguments, the server writes neither snapshots nor an append-only file, so
// a restart loses everything. The device must notice this and send its old values as well as the
// new one.
TEST_F(RedisFixture, RestartWithoutItsDataGetsEveryValueAgain) {
    ASSERT_TRUE(server.Start());
    auto a = Open(1);
    a->SetLong("x", 1);
    a->SetString("name", "ada");
    ASSERT_TRUE(a->Synchronize());
    LogCapture log;
    server.Stop();
    ASSERT_TRUE(server.Start());  // empty: the store is made anew
    a->SetLong("y", 2);
    a->EndFrame();
    // Waits for the log line rather than for an empty queue, since the queue says nothing about
    // whether x and name were sent again.
    EXPECT_TRUE(PollUntil(*a, [&] { return log.CountContaining("was made anew") == 1; }));
    EXPECT_TRUE(a->Synchronize());  // the values sent again
    auto b = Open(2);
    EXPECT_EQ(b->GetLong("x"), 1);
    EXPECT_EQ(b->GetString("name"), "ada");
    EXPECT_EQ(b->GetLong("y"), 2);
}

TEST_F(RedisFixture, ACommitSeenBeforeIsNotAppliedAgain) {
    ASSERT_TRUE(server.Start());
    // Calls the commit script directly. Four keys come first (values, versions, writers, meta),
    // then the writer, its sequence number, two limits, the notice channel and the cloud id, and
    // last the write itself as key, value and version read.
    auto run = [&](const std::string& seq, const std::string& value) {
        return server.Command({"EVAL", redisscripts::commit, "4", "vorlen:{q}:kv", "vorlen:{q}:ver", "vorlen:{q}:dev",
                               "vorlen:{q}:meta", "dev/1", seq, "1024", "1048576", "vorlen:{q}:changes", "id1", "k",
                               value, "0"});
    };
    // The reply joins its fields with commas: outcome, version, cloud id, then an empty field and
    // 0. The repeat below must answer with the same version 1 and leave l:5 in place, even though
    // it carries l:6.
    EXPECT_EQ(run("1", "l:5"), "ok,1,id1,,0");
    EXPECT_EQ(run("1", "l:6"), "dup,1,id1,,0") << "a resent commit whose answer was lost";
    EXPECT_EQ(server.Command({"HGET", "vorlen:{q}:kv", "k"}), "l:5");
    EXPECT_EQ(run("2", "l:6"), "ok,2,id1,,0");
    // The counter is never carried past what the script's numbers hold exactly.
    server.Command({"HSET", "vorlen:{q}:meta", "counter", "9007199254740991"});
    // 9007199254740991 is 2^53 - 1. A double cannot tell 2^53 from 2^53 + 1, so the script refuses
    // to count further, and the refused write must leave l:6 untouched.
    EXPECT_NE(run("3", "l:7").find("the change counter is exhausted"), std::string::npos);
    EXPECT_EQ(server.Command({"HGET", "vorlen:{q}:kv", "k"}), "l:6");
}

// A write that meets a newer value its writer had not read keeps the better of the two by the
// game's merge rules; a write that had read it, or that meets this session's own value, replaces it.
TEST_F(RedisFixture, AWriteThatHadNotReadANewerValueKeepsTheBetterOne) {
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* name;
        const char* held;
        const char* heldBy;  // writer of the held value; empty: a foreign value put there by hand
        // Encoded as the server holds it: l: for an integer, d: for a double, b: for a bool, s:
        // for text, and 0: for a removal.
        const char* write;
        const char* seen;    // the version the writer had read (the held value is version 1)
        const char* after;
    } cases[] = {
        {"AnUnseenLargerNumberStays", "l:10", "other/1", "l:5", "0", "l:10"},
        {"AnUnseenSmallerNumberGoes", "l:3", "other/1", "l:5", "0", "l:5"},
        {"ASeenValueIsReplaced", "l:10", "other/1", "l:5", "1", "l:5"},
        {"ThisSessionsOwnValueIsReplaced", "l:10", "dev/1", "l:5", "0", "l:5"},
        {"AnUnseenTrueStays", "b:1", "other/1", "b:0", "0", "b:1"},
        {"AnUnseenValueOutlivesARemoval", "d:0.5", "other/1", "0:", "0", "d:0.5"},
        {"ANumberStaysOverAText", "d:1.5", "other/1", "s:x", "0", "d:1.5"},
        {"TheLargerTextStays", "s:b", "other/1", "s:a", "0", "s:b"},
        {"LargeIntegersCompareExactly", "l:9007199254740993", "other/1", "l:9007199254740992", "0",
         "l:9007199254740993"},
        {"NegativeIntegersCompareExactly", "l:-5", "other/1", "l:-7", "0", "l:-5"},
        {"AnIntegerAndADoubleCompareAsNumbers", "d:2.5", "other/1", "l:2", "0", "d:2.5"},
        {"AForeignValueIsReplaced", "zz-not-ours", "", "l:1", "0", "l:1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate player for each case, so versions and sequence numbers start afresh and no
        // case sees another's value.
        const std::string p = "vorlen:{m" + std::to_string(++n) + "}:";
        auto run = [&](const std::string& writer, const std::string& seq, const std::string& value,
                       const std::string& seen) {
            return server.Command({"EVAL", redisscripts::commit, "4", p + "kv", p + "ver", p + "dev", p + "meta", writer,
                                   seq, "1024", "1048576", p + "changes", "id1", "k", value, seen});
        };
        // A value of ours is planted through the script, which records its writer and version. The
        // foreign one is put in by hand and leaves the counter unset, so the write that replaces
        // it takes version 1 instead of 2.
        if (*c.heldBy) {
            ASSERT_EQ(run(c.heldBy, "1", c.held, "0"), "ok,1,id1,,0");
        } else {
            server.Command({"HSET", p + "kv", "k", c.held});
            server.Command({"ZADD", p + "ver", "1", "k"});
        }
        // The sequence number is 2 because one case plants its value as dev/1 with number 1;
        // sending 1 again would be answered as a duplicate and never reach the merge.
        const std::string reply = run("dev/1", "2", c.write, c.seen);
        // The large integers show why the order matters: as doubles, 9007199254740993 and
        // 9007199254740992 are the same number, so only an exact comparison keeps the first.
        EXPECT_EQ(server.Command({"HGET", p + "kv", "k"}), c.after);
        // A dropped write is answered with the value the server keeps.
        if (std::string(c.after) != c.write && std::string(c.after) == c.held)
            EXPECT_EQ(reply, "ok,1,id1,,0,k," + std::string(c.held));
        else
            EXPECT_EQ(reply, *c.heldBy ? "ok,2,id1,,0" : "ok,1,id1,,0");
    }
}

// Two devices write one key at once, neither having seen the other's value: the larger stays
// wherever the commits arrive, and the device whose value gave way is told.
TEST_F(RedisFixture, DevicesWritingAtOnceKeepTheLargerValue) {
    ASSERT_TRUE(server.Start());
    auto a = Open(1), b = Open(2);
    std::vector<CloudChange> reports;
    // Only b subscribes, since b is the device whose 0.25 gives way to 1.0 and must hear of it.
    b->changed.Subscribe([&](const CloudChange& c) { reports.push_back(c); });
    a->SetDouble("LEVEL2_percentageCompleted", 1.0);
    b->SetDouble("LEVEL2_percentageCompleted", 0.25);  // b has not read a's value
    // The commits arrive in a fixed order, the larger first, so a plain last-write-wins rule would
    // end at 0.25 and fail here.
    EXPECT_TRUE(a->Synchronize());
    EXPECT_TRUE(b->Synchronize());
    EXPECT_EQ(b->GetDouble("LEVEL2_percentageCompleted"), 1.0);
    b->Poll();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reason, CloudChangeReason::serverChange);
    EXPECT_EQ(reports[0].changedKeys, std::vector<std::string>{"LEVEL2_percentageCompleted"});
    // A device with a new folder has no values of its own, so 1.0 can only have come from the
    // server.
    EXPECT_EQ(Open(3)->GetDouble("LEVEL2_percentageCompleted"), 1.0);
    // Once b has read it, b's lower value is a deliberate overwrite.
    b->SetDouble("LEVEL2_percentageCompleted", 0.5);
    EXPECT_TRUE(b->Synchronize());
    // Now 0.5 replaces 1.0 although it is smaller, because b had read 1.0 before writing; the
    // merge applies only to values the writer had not read.
    EXPECT_EQ(Open(4)->GetDouble("LEVEL2_percentageCompleted"), 0.5);
}

TEST_F(RedisFixture, AFrozenServerNeverStallsAFrame) {
    ASSERT_TRUE(server.Start());
    auto a = Open(1);
    a->SetLong("x", 1);
    ASSERT_TRUE(a->Synchronize());
    // A stopped process keeps its connections open, so the store gets neither an answer nor an
    // error, which is harder on it than a closed port.
    server.Freeze();
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 30; ++frame) {
        a->SetLong("x", 2 + frame);
        a->EndFrame();
        a->Poll();
    }
    // Measured before the thaw, so the time covers only frames run against the frozen server. The
    // limit of 250 ms leaves about 8 ms for each of the 30 frames.
    const auto spent = std::chrono::steady_clock::now() - start;
    server.Thaw();
    // Thirty frames' worth of store calls against a server that answers nothing.
    EXPECT_LT(spent, std::chrono::milliseconds(250));
    EXPECT_TRUE(PollUntil(*a, [&] { return !a->HasPendingChanges(); }));
    auto b = Open(2);
    // The last frame wrote 2 + 29 = 31, which must win over the earlier frames' values once the
    // backlog is sent.
    EXPECT_EQ(b->GetLong("x"), 31);
}

TEST_F(RedisFixture, ForeignOrDamagedValuesAreRefusedWithALogLine) {
    ASSERT_TRUE(server.Start());
    {
        // This device closes before the foreign values are planted, so a fresh device has to load
        // good and bad values together.
        auto seed = Open(9);
        seed->SetLong("good", 5);
        ASSERT_TRUE(seed->Synchronize());
    }
    server.Command({"HSET", "vorlen:{p}:kv", "bad", "zz-not-ours"});
    server.Command({"ZADD", "vorlen:{p}:ver", "99", "bad"});
    // Has the prefix of a double but not a usable number, so checking the prefix alone would let
    // it through.
    server.Command({"HSET", "vorlen:{p}:kv", "nan", "d:nan"});
    server.Command({"ZADD", "vorlen:{p}:ver", "99", "nan"});
    LogCapture log;
    auto a = Open(1);
    EXPECT_EQ(a->GetLong("good"), 5);
    EXPECT_FALSE(a->HasKey("bad"));
    EXPECT_FALSE(a->HasKey("nan"));
    // Both refused values are reported in a single log line that carries their count.
    EXPECT_EQ(log.CountContaining("2 value(s) that are not ours"), 1);

    // Another program's value where the player's table should be.
    server.Command({"DEL", "vorlen:{z}:kv"});
    // A plain string under the key where the script expects a hash makes Redis answer hash
    // commands with a type error, so the commit fails on the server.
    server.Command({"SET", "vorlen:{z}:kv", "a plain string"});
    auto z = Open(3, "z");
    z->SetLong("x", 1);
    EXPECT_FALSE(z->Synchronize());
    z->Poll();
    EXPECT_EQ(log.CountContaining("refused a commit"), 1);
    EXPECT_EQ(z->GetLong("x"), 1) << "the value stays in memory and is retried";
}

TEST_F(RedisFixture, AWrongPasswordIsSaidOnceAndNeverShown) {
    ASSERT_TRUE(server.Start({"--requirepass", "right-one"}));
    LogCapture log;
    {
        auto a = Open(1, "p", "wrong-one");
        // Polls for at least 400 ms, so that repeated attempts would show up as further log lines.
        for (int i = 0; i < 20; ++i) {
            a->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(a->IsConnected());
    }
    // Counted after the store is closed, so messages from its shutdown are included as well.
    EXPECT_EQ(log.CountContaining("refused the password"), 1);
    EXPECT_EQ(log.CountContaining("wrong-one"), 0);
    auto ok = Open(2, "p", "right-one");
    EXPECT_TRUE(PollUntil(*ok, [&] { return ok->IsConnected(); }));
    ok->SetLong("x", 1);
    EXPECT_TRUE(ok->Synchronize());
}

TEST_F(RedisFixture, PlayersDoNotSeeEachOthersValues) {
    ASSERT_TRUE(server.Start());
    auto ann = Open(1, "ann"), bob = Open(2, "bob");
    ann->SetLong("LEVEL_01_best", 9);
    ASSERT_TRUE(ann->Synchronize());
    // Absence cannot be waited for, so bob is given at least 50 ms in which a stray change could
    // arrive.
    for (int i = 0; i < 10; ++i) {
        bob->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(bob->HasKey("LEVEL_01_best"));
    auto ann2 = Open(3, "ann");
    EXPECT_EQ(ann2->GetLong("LEVEL_01_best"), 9);
}

// A commit whose writes all gave way to newer values takes no version; the number it answers
// is another device's commit, which must still be read.
TEST_F(RedisFixture, ACommitThatWroteNothingLeavesTheChangeItMetToBeRead) {
    ASSERT_TRUE(server.Start());
    auto a = Open(1), b = Open(2);
    a->SetLong("k", 5);
    ASSERT_TRUE(a->Synchronize());
    // b reads k at version 1 here; its later write must therefore count as made without knowledge
    // of version 2.
    ASSERT_TRUE(b->Synchronize());
    ASSERT_EQ(b->GetLong("k"), 5);
    // Another device's commit, written without a notice: k rises, j is new.
    server.Command({"HSET", "vorlen:{p}:kv", "k", "l:50", "j", "l:1"});
    // Leaves the tables as one commit by other/1 would: both keys at version 2 and the counter at
    // 2. Nothing is published, so no notice tells b about it.
    server.Command({"ZADD", "vorlen:{p}:ver", "2", "k", "2", "j"});
    server.Command({"HSET", "vorlen:{p}:dev", "k", "other/1", "j", "other/1"});
    server.Command({"HSET", "vorlen:{p}:meta", "counter", "2", "keys", "2", "bytes", "18"});
    b->SetLong("k", 10);  // gives way to 50
    b->EndFrame();
    // b sends 10 having read version 1, the server holds 50 at version 2, and 50 stays. The answer
    // carries the number 2; if b took that as its own commit, it would believe it had read
    // everything up to 2 and never fetch j.
    ASSERT_TRUE(PollUntil(*b, [&] { return !b->HasPendingChanges(); }));
    EXPECT_EQ(b->GetLong("k"), 50);
    EXPECT_TRUE(b->Synchronize());
    b->Poll();
    EXPECT_EQ(b->GetLong("j"), 1) << "the other commit's other key";
}

// A small commit's notice carries its writes, so the other devices read it without asking the
// server; a notice that is not one of ours costs only a look.
TEST_F(RedisFixture, ANoticeCarriesASmallCommitAndAStrangeOneIsIgnored) {
    ASSERT_TRUE(server.Start());
    auto a = Open(1), b = Open(2);
    a->SetLong("x", 0);
    ASSERT_TRUE(a->Synchronize());
    ASSERT_TRUE(b->Synchronize());
    // Reads how many times scripts were run by hash from the server's statistics. The offset 22 is
    // the length of the searched text, so atoi starts at the number and stops at the comma after
    // it; a command not run since the reset is not listed and counts as 0.
    auto scripts = [&] {
        const std::string info = server.Command({"INFO", "commandstats"});
        const auto at = info.find("cmdstat_evalsha:calls=");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 22);
    };
    // Drops the calls made while the devices were connecting and syncing, which would otherwise
    // count against the limit below.
    server.Command({"CONFIG", "RESETSTAT"});
    const auto start = std::chrono::steady_clock::now();
    constexpr int commits = 20;
    for (int i = 1; i <= commits; ++i) {
        a->SetLong("x", i);
        a->EndFrame();
        // Waiting for b after each write makes every value travel by itself; without the wait, b
        // could skip values and the count would prove less.
        ASSERT_TRUE(PollUntil(*b, [&] { return b->GetLong("x") == i; })) << i;
    }
    // Whole seconds are rounded down, and the 2 added below makes up for that. A run of under a
    // second allows 20 + 2 * 2 = 24 script calls, while a look per commit would need at least 40.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // The commits, and each device's look once a second; not a look per commit.
    EXPECT_LE(scripts(), commits + 2 * (static_cast<int>(seconds) + 2));

    const std::string id = server.Command({"HGET", "vorlen:{p}:meta", "id"});
    // The strange notices use the next version in line, so they cannot be dropped merely for being
    // old; it has to be their form or their cloud id that rules them out.
    const std::string next = std::to_string(std::stoll(server.Command({"HGET", "vorlen:{p}:meta", "counter"})) + 1);
    // In a notice, texts carry their length in front: 3:w/1 is the writer w/1, and 1:q3:l:9 is the
    // key q followed by the value l:9. Each row breaks one thing, such as a length of 999 that
    // runs past the end.
    const struct {
        const char* name;
        std::string text;
    } strange[] = {
        {"NotANotice", "not a notice"},
        {"AVersionTooLarge", "99999999999999999999999 " + id + " 1:w 0"},
        {"CutShort", next + " " + id + " 5:w/1/1 1 1:q"},
        {"ALengthPastTheEnd", next + " " + id + " 999:w 0"},
        {"TextAfterTheEnd", next + " " + id + " 3:w/1 1 1:q3:l:9 and more"},
        {"AnotherCloud", next + " someothercloud 3:w/1 1 1:q3:l:9"},
    };
    for (const auto& n : strange) server.Command({"PUBLISH", "vorlen:{p}:changes", n.text});
    for (int i = 0; i < 20; ++i) {
        b->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(b->HasKey("q")) << "nothing taken from a notice that is not one of ours";
    // A genuine notice must still get through, which shows that the strange ones did not upset b's
    // connection.
    a->SetLong("y", 1);
    a->EndFrame();
    EXPECT_TRUE(PollUntil(*b, [&] { return b->GetLong("y") == 1; }));
}

// Many devices in one process share one loop: one thread for all of them, each player's changes
// reach that player's other devices only, and a restart of the server costs no commit and
// applies none twice.
TEST_F(RedisFixture, StoresSharingALoopRunOnOneThreadAndSurviveARestart) {
    const std::vector<std::string> durable = {"--appendonly", "yes", "--appendfsync", "always"};
    ASSERT_TRUE(server.Start(durable));
    // Linux lists one entry per thread of the process in this folder, so the difference between
    // two counts is the number of threads started in between.
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
    };
    const auto threadsBefore = threads();
    RedisCloudStore::Options o;
    o.connectTimeout = std::chrono::milliseconds(300);
    // The loop is made after the first thread count, so its thread is the one expected below. It
    // is built with the default player's address, while each store passes its own player.
    o.loop = std::make_shared<RedisLoop>(Address(), o.connectTimeout, o.commandTimeout);
    constexpr int players = 12;
    std::vector<std::unique_ptr<RedisCloudStore>> first, second;  // two devices of each player
    for (int p = 0; p < players; ++p) {
        const RedisAddress a = Address("player" + std::to_string(p));
        first.push_back(std::make_unique<RedisCloudStore>(tmp / ("a" + std::to_string(p)), a, o));
        second.push_back(std::make_unique<RedisCloudStore>(tmp / ("b" + std::to_string(p)), a, o));
    }
    EXPECT_EQ(threads() - threadsBefore, 1) << "one loop thread for " << 2 * players << " stores";

    // Each player's value is p + 1, so a change delivered to the wrong player would show up as a
    // wrong number.
    auto everyoneReads = [&](const std::string& key) {
        for (int p = 0; p < players; ++p)
            if (!PollUntil(*second[p], [&] { return second[p]->GetLong(key) == p + 1; })) return false;
        return true;
    };
    for (int p = 0; p < players; ++p) {
        first[p]->SetLong("x", p + 1);
        ASSERT_TRUE(first[p]->Synchronize());
    }
    EXPECT_TRUE(everyoneReads("x"));

    server.Stop();
    for (int p = 0; p < players; ++p) {
        // Queued in twelve stores at once while the server is down; after the restart the shared
        // loop has to deliver them all.
        first[p]->SetLong("y", p + 1);
        first[p]->EndFrame();
    }
    ASSERT_TRUE(server.Start(durable));
    for (int p = 0; p < players; ++p) EXPECT_TRUE(PollUntil(*first[p], [&] { return !first[p]->HasPendingChanges(); }));
    EXPECT_TRUE(everyoneReads("y"));
    for (int p = 0; p < players; ++p) {
        const std::string meta = "vorlen:{player" + std::to_string(p) + "}:meta";
        // One commit for x and one for y make 2; a commit sent again and applied twice after the
        // restart would make 3.
        EXPECT_EQ(server.Command({"HGET", meta, "counter"}), "2") << "player " << p << ": two commits, each once";
    }

    // Devices that close let go of the loop; the others carry on.
    second.erase(second.begin() + players / 2, second.end());
    for (int p = 0; p < players / 2; ++p) {
        first[p]->SetLong("z", p + 1);
        ASSERT_TRUE(first[p]->Synchronize());
    }
    // Only the second devices of players 0 to 5 are still open, so both loops stop at half.
    for (int p = 0; p < players / 2; ++p)
        EXPECT_TRUE(PollUntil(*second[p], [&] { return second[p]->GetLong("z") == p + 1; }));
    EXPECT_FALSE(second[0]->HasKey("LEVEL_01_best"));
    // Open sets no shared loop, so this store connects by itself; player1 wrote 1 + 1 = 2.
    auto other = Open(99, "player1");
    EXPECT_EQ(other->GetLong("x"), 2) << "a store of its own reads what the shared loop wrote";
}

// The commit script and the C++ merge the file store and the fake use keep the same value of
// every pair: a value written over an unread one leaves Merged(write, held).
TEST_F(RedisFixture, TheCommitScriptMergesAsTheOtherStoresDo) {
    ASSERT_TRUE(server.Start());
    using V = std::optional<CloudValue>;
    // Every value is paired with every other and with itself. The empty one stands for a removal,
    // 2 and 2.0 are equal numbers of different types, and the two largest integers differ only
    // beyond a double's precision.
    const V values[] = {V{},         10LL,       5LL,       -5LL, -7LL, 9007199254740993LL, 9007199254740992LL,
                        2LL,         2.0,        2.5,       0.5,  -0.0, true,               false,
                        std::string("a"), std::string("b"), std::string(""), std::string("x")};
    auto encode = [](const V& v) -> std::string {
        if (!v) return "0:";
        if (const double* d = std::get_if<double>(&*v)) {
            char buf[32];
            // Seventeen significant digits are enough to give any double back exactly, and -0.0
            // keeps its sign as "-0"; fewer digits could make equal values differ as text.
            std::snprintf(buf, sizeof buf, "%.17g", *d);
            return std::string("d:") + buf;
        }
        if (const long long* l = std::get_if<long long>(&*v)) return "l:" + std::to_string(*l);
        if (const bool* b = std::get_if<bool>(&*v)) return *b ? "b:1" : "b:0";
        return "s:" + std::get<std::string>(*v);
    };
    int n = 0;
    for (const V& held : values)
        for (const V& write : values) {
            const std::string h = encode(held), w = encode(write);
            SCOPED_TRACE(h + " held, " + w + " written");
            const std::string p = "vorlen:{x" + std::to_string(++n) + "}:";
            // Both writes use sequence number 1, which is no duplicate because they come from
            // different writers. The version read is 0, so the second write always counts as not
            // having seen the first.
            auto run = [&](const std::string& writer, const std::string& value) {
                return server.Command({"EVAL", redisscripts::commit, "4", p + "kv", p + "ver", p + "dev", p + "meta",
                                       writer, "1", "1024", "1048576", p + "changes", "id1", "k", value, "0"});
            };
            ASSERT_EQ(run("other/1", h), "ok,1,id1,,0");
            run("dev/1", w);
            // A removal is expected as the text "0:", so the server must keep it as an entry; if
            // the field were deleted, the reply would be "<nil>" and the comparison would fail.
            EXPECT_EQ(server.Command({"HGET", p + "kv", "k"}), encode(cloudvalue::Merged(write, held)));
        }
}

} // namespace
