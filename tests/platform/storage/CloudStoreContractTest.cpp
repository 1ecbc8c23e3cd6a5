// What every cloud store promises the game, run against each of them: the in-memory fake, the
// shared SQLite file and the Redis server. Cases that need a second device skip the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <variant>
#include <thread>

#include "RedisServer.h"
#include "StorageTestSupport.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/storage/RedisCloudStore.h"
#include "platform/storage/RedisLoop.h"
#include "platform/storage/SqliteCloudStore.h"

namespace {

using Reason = CloudChangeReason;

// One kind of store: opens device n of a player's cloud ("cloud" names which one).
class Backend {
public:
    virtual ~Backend() = default;
    // False means that stores from separate Open calls share nothing; tests needing a second
    // device then skip or stop early.
    virtual bool MultiDevice() const { return true; }
    // The device number picks the local data and the cloud name the shared data, so opening the
    // same pair again acts as a restart. The default for cloud belongs to this declaration: the
    // overrides have none, so calls that leave it out must go through a Backend.
    virtual std::unique_ptr<ICloudStore> Open(int device, const std::string& cloud = "main") = 0;
    // Time for a commit to reach the others: the file store is there at once, the server soon.
    virtual bool Async() const { return false; }
};

// Each Open makes a new, empty store and ignores both arguments, so nothing written through one is
// seen by the next.
class FakeBackend : public Backend {
public:
    bool MultiDevice() const override { return false; }
    std::unique_ptr<ICloudStore> Open(int, const std::string&) override { return std::make_unique<FakeCloudStore>(); }
};

// Local and shared data are sibling directories under one temporary root: Open(1, "main") uses
// device1 and main, Open(2, "main") uses device2 and the same main.
class SqliteBackend : public Backend {
public:
    std::unique_ptr<ICloudStore> Open(int device, const std::string& cloud) override {
        auto s = std::make_unique<SqliteCloudStore>(m_tmp / ("device" + std::to_string(device)), m_tmp / cloud);
        // Receive polls a synchronous backend just once, so that single Poll has to look at the
        // shared file and not wait for an interval to pass.
        s->SetPollInterval(std::chrono::milliseconds(0));
        return s;
    }

private:
    TempDir m_tmp;
};

// With `sharedLoop`, every device of the test runs on one RedisLoop, as many devices of one
// process do.
class RedisBackend : public Backend {
public:
    explicit RedisBackend(bool sharedLoop = false) : m_sharedLoop(sharedLoop) {
        // Start is tried only when the server is installed. Either failure leaves m_started false,
        // which the fixture turns into a skip, not a failed test.
        m_started = RedisServer::Installed() && m_server.Start();
    }
    bool Started() const { return m_started; }
    bool Async() const override { return true; }
    std::unique_ptr<ICloudStore> Open(int device, const std::string& cloud) override {
        std::string why;
        auto address = RedisAddress::Parse(m_server.Url(cloud), &why);
        EXPECT_TRUE(address) << why;
        RedisCloudStore::Options o;
        if (m_sharedLoop) {
            // The loop is made on the first Open, from that call's address, and every later Open
            // reuses it, also when it names a different cloud.
            if (!m_loop) m_loop = std::make_shared<RedisLoop>(*address, o.connectTimeout, o.commandTimeout);
            o.loop = m_loop;
        }
        return std::make_unique<RedisCloudStore>(m_tmp / ("device" + std::to_string(device)), *address, o);
    }

private:
    // Members are destroyed in reverse order, so this object's hold on the loop goes first, then
    // the server, and the temporary directory last.
    TempDir m_tmp;
    RedisServer m_server;
    bool m_started = false;
    bool m_sharedLoop;
    std::shared_ptr<RedisLoop> m_loop;
};

// Pairs a store with the reports it has made. The subscription captures this, so a Device must
// stay at one address: Open returns it as a temporary built in place, and tests that reopen or
// collect devices hold them by unique_ptr. Moving one would leave the callback writing to the old
// object.
struct Device {
    std::vector<CloudChange> reports;  // before the store, which may still report as it closes
    std::unique_ptr<ICloudStore> store;
    explicit Device(std::unique_ptr<ICloudStore> s) : store(std::move(s)) {
        store->changed.Subscribe([this](const CloudChange& c) { reports.push_back(c); });
    }
    ICloudStore* operator->() { return store.get(); }
};

// Takes a copy and sorts it, so that key lists compare equal whatever order a store reports them
// in.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

using Factory = std::function<std::unique_ptr<Backend>()>;
// Holds a factory and not a backend, so each test builds its own, with fresh directories and, for
// Redis, its own server.
struct Param {
    const char* name;
    Factory make;
};

// The backend is a fixture member while devices are locals of the test body, so the stores close
// before the directories and the server they use go away.
class CloudContract : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        backend = GetParam().make();
        // Only the Redis backend can fail to start. A skip raised in SetUp also keeps the test
        // body from running.
        if (auto* r = dynamic_cast<RedisBackend*>(backend.get()); r && !r->Started())
            GTEST_SKIP() << "no redis-server on this machine";
    }
    Device Open(int n, const std::string& cloud = "main") { return Device(backend->Open(n, cloud)); }
    // Commits and lets the other devices see it: reports gathered until `until` holds or 3 s pass.
    void Send(Device& d) { EXPECT_TRUE(d->Synchronize()); }
    // Polls at least once, then again every 5 ms for an asynchronous backend. The condition sees
    // all reports since the call began, though some callers ignore them and look at a store's
    // value. Running out of time is no failure here: the caller gets whatever came and must assert
    // on it.
    std::vector<CloudChange> Receive(Device& d, const std::function<bool(const std::vector<CloudChange>&)>& until) {
        // Earlier reports are dropped, so a test only sees those delivered by the polls below, not
        // any made during a write or a commit.
        d.reports.clear();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        do {
            d->Poll();
            if (until(d.reports)) break;
            if (!backend->Async()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        return d.reports;
    }
    // Returns after the first poll that brings a report, so a caller expecting exactly one also
    // checks that this poll did not bring several.
    std::vector<CloudChange> ReceiveAny(Device& d) {
        return Receive(d, [](const std::vector<CloudChange>& r) { return !r.empty(); });
    }
    // Nothing more arrives for a while.
    std::vector<CloudChange> Quiet(Device& d) {
        d.reports.clear();
        // Absence can't be confirmed early, so the loop always runs in full: 20 polls 10 ms apart,
        // about 200 ms, for the server, and a single poll otherwise. Some tests call this just to
        // let a device poll and ignore the result.
        for (int i = 0; i < (backend->Async() ? 20 : 1); ++i) {
            d->Poll();
            if (backend->Async()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return d.reports;
    }
    std::unique_ptr<Backend> backend;
};

TEST_P(CloudContract, ValuesRoundTripAndConvertBetweenNumbers) {
    // Expected reading of one stored value through every getter. A double loses its fraction
    // towards zero as an integer, so 2.9 gives 2 and -0.1 gives 0, yet -0.1 is still true as a
    // flag because it isn't zero. Text is not parsed: "5" reads as 0 and false. The last case
    // holds six bytes with a zero byte in the middle, so a store that treats text as a C string
    // would cut it to "a".
    struct Case {
        const char* key;
        std::function<bool(ICloudStore&, const std::string&)> set;
        double asDouble;
        long long asLong;
        bool asBool;
        std::string asText;
        ICloudStore::Kind kind;
    } cases[] = {
        {"d", [](ICloudStore& s, const std::string& k) { return s.SetDouble(k, 2.9); }, 2.9, 2, true, "",
         ICloudStore::Kind::floating},
        {"dneg", [](ICloudStore& s, const std::string& k) { return s.SetDouble(k, -0.1); }, -0.1, 0, true, "",
         ICloudStore::Kind::floating},
        {"l", [](ICloudStore& s, const std::string& k) { return s.SetLong(k, -9223372036854775807LL - 1); },
         -9223372036854775808.0, -9223372036854775807LL - 1, true, "", ICloudStore::Kind::integer},
        {"b", [](ICloudStore& s, const std::string& k) { return s.SetBool(k, true); }, 1.0, 1, true, "",
         ICloudStore::Kind::flag},
        {"t", [](ICloudStore& s, const std::string& k) { return s.SetString(k, "5"); }, 0.0, 0, false, "5",
         ICloudStore::Kind::text},
        {"bin", [](ICloudStore& s, const std::string& k) { return s.SetString(k, std::string("a\0b:\n'", 6)); }, 0.0, 0,
         false, std::string("a\0b:\n'", 6), ICloudStore::Kind::text},
    };
    // Runs on the device that wrote the values, before any commit, and again on a second device,
    // so both must convert alike. An absent key reads as 0 or empty text, which only HasKey tells
    // from a stored one.
    auto check = [&](ICloudStore& s) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_TRUE(s.HasKey(c.key));
            EXPECT_EQ(s.GetDouble(c.key), c.asDouble);
            EXPECT_EQ(s.GetLong(c.key), c.asLong);
            EXPECT_EQ(s.GetBool(c.key), c.asBool);
            EXPECT_EQ(s.GetString(c.key), c.asText);
            EXPECT_EQ(s.KindOf(c.key), c.kind);
        }
        EXPECT_FALSE(s.HasKey("missing"));
        EXPECT_EQ(s.GetLong("missing"), 0);
        EXPECT_EQ(s.GetString("missing"), "");
    };
    Device a = Open(1);
    EXPECT_TRUE(a->Initialize());
    for (const Case& c : cases) EXPECT_TRUE(c.set(*a.store, c.key));
    check(*a.store);
    if (!backend->MultiDevice()) return;
    Send(a);
    // Opened after the commit and checked without a Poll, so opening alone must load what the
    // cloud holds.
    Device b = Open(2);
    check(*b.store);
}

TEST_P(CloudContract, LimitViolationsAreRefusedAndReported) {
    struct Case {
        const char* name;
        // Returns void because the ASSERT macros used in the fillers need that; a failing one
        // leaves only the filler, not the test.
        std::function<void(ICloudStore&)> fill;
        // The key whose write must be refused once fill has run. In the size case the blob's
        // 1,048,572 bytes and its four-byte key come to 1,048,576, exactly 1 MB, so the filler
        // still fits and the next write does not.
        std::string key;
    } cases[] = {
        {"key of 65 bytes", [](ICloudStore&) {}, std::string(65, 'k')},
        {"key 1025", [](ICloudStore& s) {
             for (int i = 0; i < 1024; ++i) ASSERT_TRUE(s.SetBool("key" + std::to_string(i), true));
         }, "one-too-many"},
        {"over 1 MB", [](ICloudStore& s) { ASSERT_TRUE(s.SetString("blob", std::string(1048572, 'x'))); }, "k"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own device and cloud, since a store left full by one case would
        // refuse the writes of the next.
        Device a = Open(10 + n, "limits" + std::to_string(n));
        ++n;
        c.fill(*a.store);
        // A refused write must leave nothing behind: it returns false and the key stays absent.
        EXPECT_FALSE(a->SetString(c.key, "12345678"));
        EXPECT_FALSE(a->HasKey(c.key));
        // The report is expected from a Poll after the frame ends; Receive would drop one made
        // during SetString or EndFrame.
        a->EndFrame();
        auto got = Receive(a, [](const std::vector<CloudChange>& r) { return !r.empty(); });
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].reason, Reason::quotaViolation);
        EXPECT_EQ(got[0].changedKeys, std::vector<std::string>{c.key});
    }
    Device a = Open(1);
    EXPECT_TRUE(a->SetLong(std::string(64, 'k'), 1)) << "exactly at the limit";
}

TEST_P(CloudContract, AnotherDevicesChangesAreReportedOnceWithTheirKeys) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    Device a = Open(1), b = Open(2);
    a->SetLong("LEVEL_01_diamondsCollected", 3);
    // Quotes and SQL text in key and value must travel as plain data; spliced into a statement
    // they would break it or change what it does.
    a->SetString("k'; DELETE FROM kv; --", "v\"; --");
    a->SetBool("flag", true);
    EXPECT_TRUE(Quiet(b).empty()) << "not committed yet";
    Send(a);
    auto got = ReceiveAny(b);
    // Three keys committed together must arrive as one report, not one per key.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::serverChange);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"LEVEL_01_diamondsCollected", "k'; DELETE FROM kv; --", "flag"}));
    EXPECT_EQ(b->GetLong("LEVEL_01_diamondsCollected"), 3);
    EXPECT_EQ(b->GetString("k'; DELETE FROM kv; --"), "v\"; --");
    EXPECT_TRUE(Quiet(b).empty()) << "reported once";
    EXPECT_TRUE(Quiet(a).empty()) << "own writes are not news";

    // A removal counts as a change: its key is listed next to the newly set one, and the condition
    // below waits for a report with both.
    b->Remove("flag");
    b->SetDouble("LEVEL_02_percentageCompleted", 0.5);
    Send(b);
    got = Receive(a, [](const std::vector<CloudChange>& r) {
        return !r.empty() && r[0].changedKeys.size() == 2;
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"flag", "LEVEL_02_percentageCompleted"}));
    EXPECT_FALSE(a->HasKey("flag"));
    EXPECT_EQ(a->GetDouble("LEVEL_02_percentageCompleted"), 0.5);
}

// Synchronize looks for other devices' changes before it returns: one call reads what another
// device committed, round after round, and the report follows on the next Poll.
TEST_P(CloudContract, SynchronizeReadsAnotherDevicesCommitAtOnce) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    Device a = Open(1), b = Open(2);
    for (long long round = 1; round <= 20; ++round) {
        a->SetLong("round", round);
        Send(a);
        EXPECT_TRUE(b->Synchronize());
        // No Poll comes before this read, so the value must already be in place when Synchronize
        // returns.
        ASSERT_EQ(b->GetLong("round"), round) << "round " << round;
    }
    // Nothing is committed after this point, so what the next Poll reports stems from the rounds
    // above. One Poll is enough even for the server, because the data has already been read.
    b.reports.clear();
    b->Poll();
    ASSERT_FALSE(b.reports.empty());
    EXPECT_EQ(b.reports[0].reason, Reason::serverChange);
    EXPECT_EQ(b.reports[0].changedKeys, std::vector<std::string>{"round"});
}

TEST_P(CloudContract, ThisDevicesUnsentWriteWinsOverAnUnseenRemoteOne) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    Device a = Open(1), b = Open(2);
    a->SetLong("x", 1);
    Send(a);
    b->SetLong("x", 2);  // not yet committed when a's change arrives
    // Called for its polls alone: b gets the chance to see a's 1 while its own 2 still waits, and
    // must keep showing 2. As 2 is also the larger number, this agrees with the better-value rule
    // tested below.
    Quiet(b);
    EXPECT_EQ(b->GetLong("x"), 2);
    Send(b);
    // The condition reads a's value and not the reports, since the value is what has to change.
    Receive(a, [&](const std::vector<CloudChange>&) { return a->GetLong("x") == 2; });
    EXPECT_EQ(a->GetLong("x"), 2);
}

// Two devices write one key at once, neither having read the other's value: whichever commit
// arrives last, the better value stays for every device and the device whose value gave way is
// told. Once it has read the better value, its lower one is a deliberate overwrite.
TEST_P(CloudContract, DevicesWritingAtOnceKeepTheBetterValue) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    const std::string key = "LEVEL2_percentageCompleted";
    Device a = Open(1), b = Open(2), c = Open(3);
    a->SetDouble(key, 1.0);
    b->SetDouble(key, 0.25);  // b has not read a's value
    Send(a);
    // This commit meets 1.0, which b never read. As 1.0 beats 0.25 the cloud keeps it, and b must
    // already show it when Synchronize returns, before any Poll.
    Send(b);
    EXPECT_EQ(b->GetDouble(key), 1.0);
    auto got = Receive(b, [](const std::vector<CloudChange>& r) { return !r.empty(); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::serverChange);
    EXPECT_EQ(got[0].changedKeys, std::vector<std::string>{key});
    EXPECT_TRUE(Quiet(b).empty()) << "reported once";
    // Device c was open all along and learns the value by polling; device 4 below learns it by
    // opening.
    Receive(c, [&](const std::vector<CloudChange>&) { return c->GetDouble(key) == 1.0; });
    EXPECT_EQ(c->GetDouble(key), 1.0);
    EXPECT_TRUE(Quiet(a).empty()) << "a's value stayed: no news for a";
    EXPECT_EQ(Open(4)->GetDouble(key), 1.0);

    // By now b holds 1.0, so 0.5 is written with that value known and replaces it, although it is
    // smaller.
    b->SetDouble(key, 0.5);
    Send(b);
    Receive(a, [&](const std::vector<CloudChange>&) { return a->GetDouble(key) == 0.5; });
    EXPECT_EQ(a->GetDouble(key), 0.5);
    EXPECT_EQ(Open(5)->GetDouble(key), 0.5);
}

// One device writes a value, another writes the key without having read it (also when it looked
// for changes while its write waited), or after reading it; a third device then reads what stayed.
TEST_P(CloudContract, AWriteThatHadNotReadANewerValueKeepsTheBetterOne) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    using V = std::optional<CloudValue>;
    // An empty optional stands for an absent key, or for a removal when it is written. A stored
    // false is a value and differs from it.
    const V none;
    enum How { unread, polledWhileWaiting, readFirst };
    // One merge of two writes to key "k". For an unseen value the table expects the larger number
    // or text to stay, true over false, a number over text and any value over a removal; once
    // seen, it gives way to whatever is written. The large integers are 2^53 + 1 and 2^53: as
    // doubles both would be 9007199254740992 and tie, so they must be compared as integers.
    // Against 2.5 the integer 2 must not be compared after cutting 2.5 to 2.
    struct Case {
        const char* name;
        V before;  // what both devices read at start
        V held;    // the first device's write
        V write;   // the second device's write
        How how;   // what the second device had seen of the held value
        V after;
    } cases[] = {
        {"AnUnseenLargerNumberStays", none, 10LL, 5LL, unread, 10LL},
        {"ALargerNumberStaysOverAWriteThatWaitedThroughAPoll", none, 10LL, 5LL, polledWhileWaiting, 10LL},
        {"AnUnseenSmallerNumberGoes", none, 3LL, 5LL, unread, 5LL},
        {"ASeenValueIsReplaced", none, 10LL, 5LL, readFirst, 5LL},
        {"AnUnseenTrueStays", false, true, false, unread, true},
        {"AnUnseenValueOutlivesARemoval", 0.1, 0.5, none, unread, 0.5},
        {"ASeenValueCanBeRemoved", 0.1, 0.5, none, readFirst, none},
        {"ARemovalGivesWayToAValue", 0.1, none, 0.2, unread, 0.2},
        {"ANumberStaysOverAText", none, 1.5, std::string("x"), unread, 1.5},
        {"TheLargerTextStays", none, std::string("b"), std::string("a"), unread, std::string("b")},
        {"LargeIntegersCompareExactly", none, 9007199254740993LL, 9007199254740992LL, unread, 9007199254740993LL},
        {"NegativeIntegersCompareExactly", none, -5LL, -7LL, unread, -5LL},
        {"AnIntegerAndADoubleCompareAsNumbers", none, 2.5, 2LL, unread, 2.5},
    };
    auto put = [](ICloudStore& s, const std::string& k, const V& v) {
        // Tests whether there is a value at all, so a stored false goes on to SetBool and is not
        // taken for a removal.
        if (!v) return s.Remove(k);
        std::visit([&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The value's own type picks the setter. T has reference and const stripped, without
            // which none of these comparisons would match.
            if constexpr (std::is_same_v<T, double>) s.SetDouble(k, x);
            else if constexpr (std::is_same_v<T, long long>) s.SetLong(k, x);
            else if constexpr (std::is_same_v<T, bool>) s.SetBool(k, x);
            else s.SetString(k, x);
        }, *v);
    };
    // Chooses the getter by the stored kind, so the comparisons below check kind as well as value:
    // an integer 5 that came back as 5.0 would not be equal. The return type is spelled out
    // because the branches return different types.
    auto read = [](ICloudStore& s, const std::string& k) -> V {
        switch (s.KindOf(k)) {
        case ICloudStore::Kind::floating: return s.GetDouble(k);
        case ICloudStore::Kind::integer: return s.GetLong(k);
        case ICloudStore::Kind::flag: return s.GetBool(k);
        case ICloudStore::Kind::text: return s.GetString(k);
        default: return std::nullopt;
        }
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cloud for each case keeps its key apart from the others. Devices 1, 2 and 3 keep
        // their local directories, so nothing remembered from the previous cloud may leak into the
        // merge.
        const std::string cloud = "merge" + std::to_string(n++);
        // The seed is committed and closed before a and b open, so both start out having read it
        // and only the held write can be unseen.
        if (c.before) {
            Device seed = Open(9, cloud);
            put(*seed.store, "k", c.before);
            Send(seed);
        }
        Device a = Open(1, cloud), b = Open(2, cloud);
        put(*a.store, "k", c.held);
        if (c.how == readFirst) {
            Send(a);
            ASSERT_TRUE(b->Synchronize());
            // Makes sure that b really holds the first write; otherwise the overwrite below would
            // be tested as an unseen one.
            ASSERT_EQ(read(*b.store, "k"), c.held);
            put(*b.store, "k", c.write);
        } else {
            // Here b writes before a commits, so b's write was made without knowledge of the held
            // value, even if b polls before sending.
            put(*b.store, "k", c.write);
            Send(a);
            if (c.how == polledWhileWaiting) Quiet(b);
        }
        Send(b);
        EXPECT_EQ(read(*b.store, "k"), c.after) << "on the writing device";
        EXPECT_EQ(read(*Open(3, cloud).store, "k"), c.after) << "on a third device";
    }
}

TEST_P(CloudContract, StartReasonsFollowWhatTheDeviceRemembers) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    {
        Device seed = Open(9);
        seed->SetLong("a", 1);
        seed->SetLong("b", 2);
        Send(seed);
        Device other = Open(9, "other");
        other->SetString("c", "3");
        Send(other);
    }
    // Held by pointer because the same device is closed and reopened several times below, each
    // time on the local data it left behind.
    auto d = std::make_unique<Device>(backend->Open(1));
    auto got = ReceiveAny(*d);
    ASSERT_EQ(got.size(), 1u);
    // Device 1 has no local data yet, so all the keys of the cloud arrive as an initial sync.
    EXPECT_EQ(got[0].reason, Reason::initialSync);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"a", "b"}));
    d.reset();

    d = std::make_unique<Device>(backend->Open(1));
    EXPECT_TRUE(Quiet(*d).empty()) << "same cloud, nothing new";
    (*d)->SetLong("mine", 1);
    // Committed by this device itself, so "mine" must be missing from the report after the next
    // restart, which lists only "b" and "n".
    Send(*d);
    d.reset();
    {
        Device other = Open(2);
        other->SetLong("b", 20);
        other->SetLong("n", 5);
        Send(other);
    }
    d = std::make_unique<Device>(backend->Open(1));
    got = ReceiveAny(*d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::serverChange);
    EXPECT_EQ(Sorted(got[0].changedKeys), Sorted({"b", "n"}));
    EXPECT_EQ((*d)->GetLong("b"), 20);
    d.reset();

    // The same local directory opened on another cloud: the device must notice the switch, report
    // the new cloud's keys and drop the old ones such as "a".
    d = std::make_unique<Device>(backend->Open(1, "other"));
    got = ReceiveAny(*d);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, Reason::accountChange);
    EXPECT_EQ(got[0].changedKeys, std::vector<std::string>{"c"});
    EXPECT_EQ((*d)->GetString("c"), "3");
    EXPECT_FALSE((*d)->HasKey("a"));
}

TEST_P(CloudContract, LimitsHoldAcrossDevices) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    Device a = Open(1), b = Open(2);
    // Fills key0 to key1022, one short of the limit of 1024, so each device has room for exactly
    // one more as far as it knows.
    for (int i = 0; i < 1023; ++i) ASSERT_TRUE(a->SetBool("key" + std::to_string(i), true));
    Send(a);
    Receive(b, [&](const std::vector<CloudChange>&) { return b->HasKey("key1022"); });
    EXPECT_TRUE(a->SetLong("from-a", 1));
    EXPECT_TRUE(b->SetLong("from-b", 2));  // fits what b knows
    EXPECT_TRUE(b->SetBool("key5", false));
    Send(a);
    // With from-a committed the cloud holds 1024 keys, so from-b would be the 1025th and is
    // refused at commit, although SetLong accepted it. The change to key5 in the same commit adds
    // no key and must still go through.
    Send(b);
    // Reports of another reason may come along, so the wait and the search below look for the
    // quota report wherever it stands.
    auto got = Receive(b, [](const std::vector<CloudChange>& r) {
        return std::any_of(r.begin(), r.end(), [](const CloudChange& c) { return c.reason == Reason::quotaViolation; });
    });
    EXPECT_FALSE(b->HasKey("from-b"));
    ASSERT_FALSE(got.empty());
    auto quota = std::find_if(got.begin(), got.end(), [](const CloudChange& c) { return c.reason == Reason::quotaViolation; });
    ASSERT_NE(quota, got.end());
    EXPECT_EQ(quota->changedKeys, std::vector<std::string>{"from-b"});
    Device c = Open(3);
    // The 1023 shared keys and from-a make 1024.
    EXPECT_EQ(c->Keys().size(), 1024u);
    EXPECT_FALSE(c->GetBool("key5")) << "the write that did not grow the store went through";
}

// Three devices write, restart and sync in random order; once all is sent they agree.
TEST_P(CloudContract, DevicesConvergeAfterRandomHistories) {
    if (!backend->MultiDevice()) GTEST_SKIP() << "one device only";
    // Fewer histories for the server, where agreement may take many polls.
    const int histories = backend->Async() ? 5 : 20;
    for (int h = 0; h < histories; ++h) {
        SCOPED_TRACE(h);
        // The seed depends only on h, so the number in the failure trace names the history to run
        // again.
        std::mt19937 rng(1234 + h);
        const std::string cloud = "converge" + std::to_string(h);
        std::vector<std::unique_ptr<Device>> devices;
        for (int d = 0; d < 3; ++d) devices.push_back(std::make_unique<Device>(backend->Open(100 + d, cloud)));
        for (int step = 0; step < 40; ++step) {
            Device& d = *devices[rng() % 3];
            switch (rng() % 5) {
            // Few keys, k0 to k5 for numbers and t0 to t2 for texts, so the three devices often
            // write or remove the same one.
            case 0: d->SetLong("k" + std::to_string(rng() % 6), static_cast<long long>(rng() % 100)); break;
            case 1: d->SetString("t" + std::to_string(rng() % 3), std::to_string(rng() % 10)); break;
            case 2: d->Remove("k" + std::to_string(rng() % 6)); break;
            case 3: d->EndFrame(); break;
            case 4: d->Poll(); break;
            }
            if (rng() % 15 == 0) {
                const int which = static_cast<int>(rng() % 3);
                devices[which].reset();  // a restart: its unsent writes go out on the way
                // The old store must be gone first: plain assignment would build the new one while
                // the old still had the same local directory open.
                devices[which] = std::make_unique<Device>(backend->Open(100 + which, cloud));
            }
        }
        // A later device's commit can change what an earlier one has already read, so agreement is
        // only expected after further polls.
        for (auto& d : devices) Send(*d);
        // Every device polls first, then each is compared with the first one. Both getters are
        // needed: a text reads as 0 through GetLong and a number as empty text through GetString,
        // so either alone would miss differences in the other kind.
        auto agree = [&] {
            for (auto& d : devices) (*d)->Poll();
            for (int i = 1; i < 3; ++i) {
                if ((*devices[i])->Keys() != (*devices[0])->Keys()) return false;
                for (const std::string& k : (*devices[0])->Keys())
                    if ((*devices[i])->GetString(k) != (*devices[0])->GetString(k) ||
                        (*devices[i])->GetLong(k) != (*devices[0])->GetLong(k))
                        return false;
            }
            return true;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!agree() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(agree());
        // A device without local data takes its keys from the cloud, so this shows that the three
        // agree with the cloud and not just with each other.
        Device fresh = Open(200, cloud);
        EXPECT_EQ(fresh->Keys(), (*devices[0])->Keys());
    }
}

// The factories build nothing until SetUp calls them. Redis runs twice, once with the loop option
// left unset and once with all stores of a test on one loop. The last function turns each name
// into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Stores, CloudContract,
                         ::testing::Values(Param{"Fake", [] { return std::unique_ptr<Backend>(new FakeBackend); }},
                                           Param{"Sqlite", [] { return std::unique_ptr<Backend>(new SqliteBackend); }},
                                           Param{"Redis", [] { return std::unique_ptr<Backend>(new RedisBackend); }},
                                           Param{"RedisSharedLoop", [] { return std::unique_ptr<Backend>(new RedisBackend(true)); }}),
                         [](const ::testing::TestParamInfo<Param>& p) { return std::string(p.param.name); });

} // namespace
