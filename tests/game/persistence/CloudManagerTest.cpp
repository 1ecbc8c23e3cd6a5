/*
 * Checks how values are saved to and loaded from two stores, local preferences and a cloud, and
 * how the two are brought into agreement. Tables of cases fill the fake stores, make one call on
 * the manager and compare its result and both stores afterwards. Further tests cover time stamps,
 * number parsing, key recording and wiping, and stores that throw or are null. The change tests
 * announce cloud changes and count the level reloads that follow through GameManager. Managers are
 * reached through static Instance pointers and stores through Platform, so whatever a test puts
 * there has to be taken out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <variant>

#include "engine/app/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/persistence/PersistenceFixture.h"

// Beside DateTime's own namespace, where the printer's argument-dependent lookup finds it.
static void PrintTo(const DateTime& d, std::ostream* os) { *os << "DateTime(" << d.ticks << ")"; }

namespace {

using Any = std::variant<int, float, bool, std::int64_t, DateTime, std::string>;
using Local = std::optional<FakePrefs::Value>;
using Cloud = std::optional<FakeCloudStore::Value>;

class CloudManagerTest : public PersistenceFixture {
protected:
    CloudManager* cm = nullptr;

    void SetUp() override {
        PersistenceFixture::SetUp();
        cm = engine::GameObject::Create("Cloud")->AddComponent<CloudManager>();
        cm->Initialize();
    }
    void TearDown() override {
        // These statics can point at components that belong to the runtime reset below, so they
        // are cleared before it and not left pointing at destroyed objects.
        CloudManager::Instance = nullptr;
        GameManager::Instance = nullptr;
        DebugManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        engine::Application::Shutdown();
        PersistenceFixture::TearDown();
    }

    // Writes straight into the fake stores' maps, past the manager, so seeding does not count as a
    // recorded write. An empty optional leaves the key absent, which differs from a stored zero.
    void Seed(const std::string& key, const Local& l, const Cloud& c) {
        if (l) prefs.values[key] = *l;
        if (c) cloud.values[key] = *c;
    }
    Local LocalOf(const std::string& key) const {
        auto it = prefs.values.find(key);
        return it == prefs.values.end() ? Local() : Local(it->second);
    }
    Cloud CloudOf(const std::string& key) const {
        auto it = cloud.values.find(key);
        return it == cloud.values.end() ? Cloud() : Cloud(it->second);
    }
};

// ---- merging and overwriting saves, one row per type and case

struct SaveCase {
    const char* name;
    Cloud cloudBefore;
    Any value;
    bool sync;
    bool force;
    std::optional<Any> returned; // merging saves only
    // Locally a bool is expected as the int 1 or 0, and a long or a time stamp as decimal text.
    Local localAfter;
    Cloud cloudAfter;
};

const SaveCase kSaveCases[] = {
    {"IntSmallerThanCloudTakesCloud", 5.0, 3, true, false, Any(5), 5, 5.0},
    {"IntLargerThanCloudWins", 2.0, 3, true, false, Any(3), 3, 3.0},
    {"IntCloudDoubleTruncates", 2.9, 2, true, false, Any(2), 2, 2.0},
    {"IntNegativeAgainstMissingCloudKeepsZero", std::nullopt, -2, true, false, Any(0), 0, 0.0},
    {"IntHugeCloudSaturates", 1e300, 1, true, false, Any(std::numeric_limits<int>::max()),
     std::numeric_limits<int>::max(), double(std::numeric_limits<int>::max())},
    {"IntLocalOnlyLeavesCloud", 5.0, 3, false, false, Any(3), 3, 5.0},
    {"IntOverwriteLowersBoth", 5.0, 3, true, true, std::nullopt, 3, 3.0},
    {"FloatSmallerThanCloudTakesCloud", 0.75, 0.5f, true, false, Any(0.75f), 0.75f, 0.75},
    {"FloatLargerWins", 0.25, 1.0f, true, false, Any(1.0f), 1.0f, 1.0},
    {"BoolCloudTrueWins", true, false, true, false, Any(true), 1, true},
    {"BoolValueTrueWins", false, true, true, false, Any(true), 1, true},
    {"BoolBothFalse", std::nullopt, false, true, false, Any(false), 0, false},
    {"BoolOverwriteClears", true, false, true, true, std::nullopt, 0, false},
    {"LongCloudLargerWins", 9000000000LL, std::int64_t(5), true, false, Any(std::int64_t(9000000000LL)),
     std::string("9000000000"), 9000000000LL},
    {"LongNegativeLocalOnly", 7LL, std::int64_t(-12), false, false, Any(std::int64_t(-12)), std::string("-12"), 7LL},
    {"LongOverwriteLocalOnly", 10LL, std::int64_t(3), false, true, std::nullopt, std::string("3"), 10LL},
    {"TimeStampLaterCloudWins", 100LL, DateTime(50), true, false, Any(DateTime(100)), std::string("100"), 100LL},
    {"TimeStampLaterValueWins", 100LL, DateTime(500), true, false, Any(DateTime(500)), std::string("500"), 500LL},
    {"TimeStampOverwriteMovesBack", 100LL, DateTime(50), false, true, std::nullopt, std::string("50"), 100LL},
    {"TextNonEmptyLocalWins", std::string("xyz"), std::string("abc"), true, false, Any(std::string("abc")),
     std::string("abc"), std::string("abc")},
    {"TextEmptyTakesCloud", std::string("xyz"), std::string(""), true, false, Any(std::string("xyz")),
     std::string("xyz"), std::string("xyz")},
    {"TextEmptyBothEmpty", std::nullopt, std::string(""), true, false, Any(std::string("")), std::string(""),
     std::string("")},
    {"TextOverwriteEmptiesCloud", std::string("xyz"), std::string(""), true, true, std::nullopt, std::string(""),
     std::string("")},
};

class SaveTable : public CloudManagerTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTable, WritesAndReturnsTheMergedValue) {
    const SaveCase& c = GetParam();
    const std::string key = "k";
    Seed(key, std::nullopt, c.cloudBefore);
    std::optional<Any> got;
    // visit hands the lambda the value in its real type, so the matching overload is called. Any
    // keeps the type of the result, and a result of another type would fail the comparison.
    std::visit(
        [&](const auto& v) {
            if (c.force)
                cm->ForceSave(v, key, c.sync);
            else
                got = Any(cm->Save(v, key, c.sync));
        },
        c.value);
    if (c.returned) {
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, *c.returned);
    }
    // Comparing variants checks the held type as well, so the int 5 and the text "5" do not match.
    EXPECT_EQ(LocalOf(key), c.localAfter);
    EXPECT_EQ(CloudOf(key), c.cloudAfter);
}

INSTANTIATE_TEST_SUITE_P(Types, SaveTable, ::testing::ValuesIn(kSaveCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- loads, synchronised loads repair the store that is behind

enum class Type { Int, Float, Bool, Long, Text };

struct LoadCase {
    const char* name;
    // Names the load function to call, because a load has no argument from which the type could be
    // deduced.
    Type type;
    Local localBefore;
    Cloud cloudBefore;
    bool sync;
    Any returned;
    Local localAfter;
    Cloud cloudAfter;
    bool logs;
};

const LoadCase kLoadCases[] = {
    {"IntCloudAheadRepairsLocal", Type::Int, std::nullopt, 2.9, true, 2, 2, 2.9, false},
    {"IntLocalAheadRepairsCloud", Type::Int, 7, 3.0, true, 7, 7, 7.0, false},
    {"IntEqualWritesNothing", Type::Int, 4, 4.0, true, 4, 4, 4.0, false},
    {"IntLocalOnlyIgnoresCloud", Type::Int, 7, 9.0, false, 7, 7, 9.0, false},
    {"IntBothMissing", Type::Int, std::nullopt, std::nullopt, true, 0, std::nullopt, std::nullopt, false},
    {"IntLocalTextReadsZeroAndIsRepaired", Type::Int, std::string("hello"), 3.0, true, 3, 3, 3.0, true},
    {"IntCloudTextReadsZero", Type::Int, 2, std::string("bad"), true, 2, 2, 2.0, true},
    {"FloatCloudAhead", Type::Float, 0.25f, 0.5, true, 0.5f, 0.5f, 0.5, false},
    {"FloatLocalAhead", Type::Float, 1.0f, 0.5, true, 1.0f, 1.0f, 1.0, false},
    {"BoolCloudTrueRepairsLocal", Type::Bool, 0, true, true, true, 1, true, false},
    {"BoolLocalTrueRepairsCloud", Type::Bool, 1, false, true, true, 1, true, false},
    {"BoolLocalOnly", Type::Bool, 1, false, false, true, 1, false, false},
    {"LongLocalAhead", Type::Long, std::string("123"), 5LL, true, std::int64_t(123), std::string("123"), 123LL, false},
    {"LongEmptyLocalTakesCloud", Type::Long, std::string(""), 5LL, true, std::int64_t(5), std::string("5"), 5LL,
     false},
    {"LongNegativeLocalLosesToMissingCloud", Type::Long, std::string("-5"), std::nullopt, true, std::int64_t(0),
     std::string("0"), std::nullopt, false},
    {"LongNotANumberFailsWithoutWriting", Type::Long, std::string("12abc"), 5LL, true, std::int64_t(0),
     std::string("12abc"), 5LL, true},
    {"LongNotANumberLocalOnly", Type::Long, std::string("abc"), std::nullopt, false, std::int64_t(0),
     std::string("abc"), std::nullopt, true},
    {"TextEmptyLocalTakesCloud", Type::Text, std::nullopt, std::string("x"), true, std::string("x"), std::string("x"),
     std::string("x"), false},
    {"TextLocalWinsAndRepairsCloud", Type::Text, std::string("a"), std::string("b"), true, std::string("a"),
     std::string("a"), std::string("a"), false},
    {"TextBothEmptyWritesNothing", Type::Text, std::nullopt, std::nullopt, true, std::string(""), std::nullopt,
     std::nullopt, false},
};

class LoadTable : public CloudManagerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, ReturnsAndRepairs) {
    const LoadCase& c = GetParam();
    const std::string key = "k";
    Seed(key, c.localBefore, c.cloudBefore);
    Any got;
    switch (c.type) {
    case Type::Int: got = cm->LoadInt(key, c.sync); break;
    case Type::Float: got = cm->LoadFloat(key, c.sync); break;
    case Type::Bool: got = cm->LoadBool(key, c.sync); break;
    case Type::Long: got = cm->LoadLong(key, c.sync); break;
    case Type::Text: got = cm->LoadString(key, c.sync); break;
    }
    EXPECT_EQ(got, c.returned);
    EXPECT_EQ(LocalOf(key), c.localAfter);
    EXPECT_EQ(CloudOf(key), c.cloudAfter);
    // The quotes are part of the search text, since a bare k would match many ordinary words.
    EXPECT_EQ(Logged("\"k\""), c.logs);
}

INSTANTIATE_TEST_SUITE_P(Types, LoadTable, ::testing::ValuesIn(kLoadCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CloudManagerTest, EqualValuesWriteNothingToEitherStore) {
    Seed("k", 4, 4.0);
    EXPECT_EQ(cm->LoadInt("k", true), 4);
    // A write of the same 4.0 would not show in the stored value, so the record of written keys is
    // checked.
    EXPECT_TRUE(cloud.writtenKeys.empty());
}

// ---- time stamps

TEST_F(CloudManagerTest, LoadDateTimeSavesTheFallbackOnceThenReturnsTheStoredTicks) {
    const DateTime fallback(637000000000000000LL);
    EXPECT_EQ(cm->LoadDateTime("t", fallback, true), fallback);
    EXPECT_EQ(LocalOf("t"), Local(std::string("637000000000000000")));
    EXPECT_EQ(CloudOf("t"), Cloud(637000000000000000LL));

    EXPECT_EQ(cm->LoadDateTime("t", DateTime(5), true).ticks, 637000000000000000LL);
}

TEST_F(CloudManagerTest, LoadDateTimeFallbackIsReturnedEvenWhenTheCloudIsLater) {
    // The local text is broken: the load fails to 0, the fallback is merged, the cloud keeps its later time.
    Seed("t", std::string("garbage"), 900LL);
    // The caller gets 100 although both stores hold 900 after the call.
    EXPECT_EQ(cm->LoadDateTime("t", DateTime(100), true), DateTime(100));
    EXPECT_EQ(LocalOf("t"), Local(std::string("900")));
    EXPECT_EQ(CloudOf("t"), Cloud(900LL));
    EXPECT_TRUE(Logged("\"t\""));
}

TEST(DateTimeTest, UnixEpochIsTheKnownTickCount) {
    auto epoch = std::chrono::system_clock::time_point{};
    EXPECT_EQ(DateTime::FromTimePoint(epoch).ticks, 621355968000000000LL);
    // 2000-01-01 00:00 UTC is 946684800 s after the epoch.
    auto y2k = epoch + std::chrono::seconds(946684800);
    // The difference from the epoch value is 9466848000000000, that is 946684800 s times 10000000,
    // so one tick is 100 ns.
    EXPECT_EQ(DateTime::FromTimePoint(y2k).ticks, 630822816000000000LL);
    EXPECT_EQ(DateTime::FromTimePoint(y2k).ToTimePoint(), y2k);
}

TEST(ParseLongTest, AcceptsOnlyWholeDecimalIntegers) {
    // The largest 64-bit value parses, and the next number up yields nothing instead of wrapping
    // round. One leading sign is accepted; blanks, a second sign, fractions, hex and trailing
    // letters reject the whole text.
    struct Row {
        const char* text;
        std::optional<std::int64_t> value;
    } rows[] = {{"0", 0}, {"-42", -42}, {"+7", 7}, {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt},
                {" 1", std::nullopt}, {"+-1", std::nullopt}, {"1.5", std::nullopt}, {"0x10", std::nullopt}};
    for (const Row& r : rows) EXPECT_EQ(CloudManager::ParseLong(r.text), r.value) << '"' << r.text << '"';
}

// ---- debug key recording and wiping

TEST_F(CloudManagerTest, LoadsRecordKeysOnlyInDebugModeWithoutDuplicates) {
    auto* dm = engine::GameObject::Create("Debug")->AddComponent<DebugManager>();
    dm->enableDebugMode = true;
    DebugManager::Instance = dm;
    // A key is recorded at its first load, synchronised or not: the second load of "b" adds
    // nothing, and the save under "saved" is not recorded.
    cm->LoadInt("b", true);
    cm->LoadBool("a", false);
    cm->LoadInt("b", false);
    cm->Save(3, "saved", true);
    EXPECT_EQ(cm->loadedKeys, (std::vector<std::string>{"b", "a"}));

    dm->enableDebugMode = false;
    cm->LoadInt("c", true);
    EXPECT_EQ(cm->loadedKeys.size(), 2u);
}

// A cloud store that reports a change of level progress while a key is being removed.
class ChattyCloud : public FakeCloudStore {
public:
    // Removes first, then reports the change from within the same call, so the handler runs while
    // the caller's wipe is still under way.
    void Remove(const std::string& key) override {
        FakeCloudStore::Remove(key);
        SimulateChange(CloudChangeReason::serverChange, {"LEVEL1_totalRetries"});
    }
};

TEST_F(CloudManagerTest, ClearSaveDataWipesRecordedKeysIgnoresChangesMeanwhileAndQuits) {
    ChattyCloud chatty;
    Platform::cloud = &chatty;
    // The manager began listening before the store was swapped; going through disable and enable
    // attaches it to the new one, or the change sent from Remove would not reach it.
    cm->OnDisable();
    cm->OnEnable();

    auto* go = engine::GameObject::Create("Game");
    auto* stats = go->AddComponent<PlayerStats>();
    auto* gm = go->AddComponent<GameManager>();
    gm->playerStats = stats;
    GameManager::Instance = gm;
    auto* dm = go->AddComponent<DebugManager>();
    dm->enableDebugMode = true;
    DebugManager::Instance = dm;

    chatty.values["LEVEL1_totalRetries"] = 4.0;
    chatty.values["untouched"] = 1.0;
    prefs.values["LEVEL1_totalRetries"] = 4;
    prefs.values["other"] = std::string("x");
    // In debug mode this load records the key, and the wipe removes recorded keys from the cloud.
    // "untouched" is never loaded and therefore survives there, while the local store is emptied
    // entirely, "other" included.
    cm->LoadInt("LEVEL1_totalRetries", true);
    const int sessionsBefore = stats->sessions();

    cm->ClearSaveData();
    EXPECT_EQ(chatty.values.count("LEVEL1_totalRetries"), 0u);
    EXPECT_EQ(chatty.values.count("untouched"), 1u);
    EXPECT_TRUE(prefs.values.empty());
    EXPECT_EQ(stats->sessions(), sessionsBefore); // the change that arrived reloaded nothing
    EXPECT_FALSE(cm->ignoreRefresh);
    EXPECT_TRUE(engine::Application::IsQuitRequested());
    // Points back to the fixture's store before chatty goes out of scope, as TearDown runs after
    // that. The checks above are all EXPECT, which carry on after a failure; a failing ASSERT
    // would return and skip this line.
    Platform::cloud = &cloud;
}

// ---- the change handler

class ChangeHandlerTest : public CloudManagerTest {
protected:
    PlayerStats* stats = nullptr;
    GameManager* gm = nullptr;
    void SetUp() override {
        CloudManagerTest::SetUp();
        auto* go = engine::GameObject::Create("Game");
        stats = go->AddComponent<PlayerStats>();
        gm = go->AddComponent<GameManager>();
        gm->playerStats = stats;
        // Level ids are the prefix of the stored keys, as in "LEVEL2_totalRetries". This setup
        // does not assign GameManager::Instance, on which the change handler depends; the tests
        // see to that themselves.
        gm->levels.resize(3);
        gm->levels[0].levelId = "LEVEL1";
        gm->levels[1].levelId = "LEVEL2";
        gm->levels[2].levelId = "LEVEL3";
    }
    // Each load names every level again.
    int Loads() const { return static_cast<int>(std::count(localization.lookups.begin(), localization.lookups.end(), "LEVEL1")); }
};

TEST_F(ChangeHandlerTest, OnlyKeysContainingLevelReloadAndOnlyOnce) {
    GameManager::Instance = gm;
    // A reload needs a key containing "LEVEL" in capitals, and one notice causes one reload
    // however many keys match. A quota violation reloads nothing even with a level key.
    struct Row {
        const char* name;
        CloudChangeReason reason;
        std::vector<std::string> keys;
        int reloads;
    } rows[] = {
        {"settings key", CloudChangeReason::serverChange, {"playerSettings_hasSeenIntro"}, 0},
        {"no keys", CloudChangeReason::serverChange, {}, 0},
        {"three level keys", CloudChangeReason::serverChange,
         {"LEVEL1_totalRetries", "LEVEL2_crownsCollected", "LEVEL3_shieldsUsed"}, 1},
        {"lower-case level is not level", CloudChangeReason::serverChange, {"level1_totalRetries"}, 0},
        {"initial sync", CloudChangeReason::initialSync, {"x", "LEVEL2_totalRetries"}, 1},
        {"account change", CloudChangeReason::accountChange, {"LEVEL1_rewardRecieved"}, 1},
        {"refused own write", CloudChangeReason::quotaViolation, {"LEVEL1_totalRetries"}, 0},
    };
    for (const Row& r : rows) {
        const int before = Loads();
        cloud.SimulateChange(r.reason, r.keys);
        EXPECT_EQ(Loads() - before, r.reloads) << r.name;
    }
}

TEST_F(ChangeHandlerTest, ReloadBringsAnotherDevicesProgress) {
    GameManager::Instance = gm;
    // The value has to be in the cloud before the change is announced, since the announcement
    // carries only a reason and keys and the reload reads the store itself.
    cloud.RemoteSet("LEVEL2_totalRetries", 9.0);
    cloud.SimulateChange(CloudChangeReason::serverChange, {"LEVEL2_totalRetries"});
    EXPECT_EQ(gm->levels[1].totalRetries, 9);
    EXPECT_EQ(LocalOf("LEVEL2_totalRetries"), Local(9));
}

// Another device's progress is no session of this one.
TEST_F(ChangeHandlerTest, AReloadFromTheCloudAddsNoSession) {
    gm->Initialize();
    ASSERT_EQ(stats->sessions(), 1);
    for (int i = 0; i < 3; ++i) cloud.SimulateChange(CloudChangeReason::serverChange, {"LEVEL2_totalRetries"});
    // One load from Initialize plus three reloads. Without this count, an unchanged session number
    // could also mean that no reload took place.
    EXPECT_EQ(Loads(), 4);
    EXPECT_EQ(stats->sessions(), 1);
    EXPECT_EQ(LocalTotal("playerSettings_sessions"), 1);
}

TEST_F(ChangeHandlerTest, NothingHappensBeforeGameManagerExists) {
    GameManager::Instance = nullptr;
    cloud.RemoteSet("LEVEL2_totalRetries", 9.0);
    // The object gm exists but cannot be reached through Instance, so the handler has to return
    // without loading and the level keeps 0.
    cloud.SimulateChange(CloudChangeReason::serverChange, {"LEVEL2_totalRetries"});
    EXPECT_EQ(gm->levels[1].totalRetries, 0);
}

TEST_F(ChangeHandlerTest, DisabledManagerNoLongerListens) {
    GameManager::Instance = gm;
    cm->SetEnabled(false);
    cloud.SimulateChange(CloudChangeReason::serverChange, {"LEVEL2_totalRetries"});
    EXPECT_EQ(Loads(), 0);
}

// ---- failures inside the stores stay inside

class ThrowingPrefs : public FakePrefs {
public:
    int GetInt(const std::string&, int) const override { throw std::runtime_error("disk on fire"); }
    void SetInt(const std::string&, int) override { throw std::runtime_error("disk on fire"); }
};

TEST_F(CloudManagerTest, AStoreThatThrowsGivesTheValueOnSaveAndZeroOnLoad) {
    ThrowingPrefs bad;
    // A value is present, so a load that returns 0 shows the failure path and not the stored 5.
    bad.values["k"] = 5;
    Platform::prefs = &bad;
    // The exception must not leave the manager: a save returns the value it was given, a load
    // returns 0, and the exception's text goes to the log.
    EXPECT_EQ(cm->Save(7, "k", true), 7);
    EXPECT_EQ(cm->LoadInt("k", true), 0);
    EXPECT_NO_THROW(cm->ForceSave(1, "k", false));
    EXPECT_TRUE(Logged("disk on fire"));
    Platform::prefs = &prefs;
}

TEST_F(CloudManagerTest, MissingStoresAreLoggedNotFatal) {
    Platform::prefs = nullptr;
    Platform::cloud = nullptr;
    EXPECT_EQ(cm->Save(7, "k", true), 7);
    EXPECT_EQ(cm->LoadString("k", true), "");
    EXPECT_TRUE(Logged("no local preferences"));
}

} // namespace

namespace {

// Random and truncated stored values: every read gives a value or the zero value, never a crash.
TEST_F(ChangeHandlerTest, RandomStoredValuesLoadWithoutCrashing) {
    // A fixed seed makes the generator's numbers the same in each run, though the real
    // distributions may turn them into different values in another standard library.
    std::mt19937 rng(1234);
    auto randomText = [&] {
        std::string s;
        const int n = static_cast<int>(rng() % 24);
        // The two bytes above 0x7f make some texts invalid UTF-8. A hex escape swallows the hex
        // digits after it, so the character behind \x80 must not be a digit or a letter from a to
        // f.
        const char alphabet[] = "0123456789-+ .eE\xff\x80xX";
        for (int i = 0; i < n; ++i) s.push_back(alphabet[rng() % (sizeof(alphabet) - 1)]);
        return s;
    };
    const char* suffixes[] = {"_percentageCompleted", "_diamondsCollected", "_perfectRunCompleted", "_totalRetries"};
    for (int round = 0; round < 300; ++round) {
        for (const char* suffix : suffixes) {
            const std::string key = "LEVEL1" + std::string(suffix);
            // Types are drawn regardless of what the key normally holds, and values go far beyond
            // the int range. Each key is set or erased in both stores in every round, so repairs
            // made by earlier loads do not carry over.
            switch (rng() % 4) {
            case 0: prefs.values[key] = static_cast<int>(rng()); break;
            case 1: prefs.values[key] = std::uniform_real_distribution<float>(-1e30f, 1e30f)(rng); break;
            case 2: prefs.values[key] = randomText(); break;
            default: prefs.values.erase(key);
            }
            switch (rng() % 5) {
            case 0: cloud.values[key] = std::uniform_real_distribution<double>(-1e300, 1e300)(rng); break;
            case 1: cloud.values[key] = static_cast<long long>(rng()) << 20; break;
            case 2: cloud.values[key] = (rng() % 2) == 0; break;
            case 3: cloud.values[key] = randomText(); break;
            default: cloud.values.erase(key);
            }
        }
        const std::string text = randomText();
        prefs.values["stamp"] = text;
        // Loaded without sync, so the cloud cannot influence the result: it must equal the parsed
        // text, or 0 where parsing fails.
        const std::int64_t got = cm->LoadLong("stamp", false);
        const auto parsed = CloudManager::ParseLong(text);
        EXPECT_EQ(got, parsed.value_or(0)) << '"' << text << '"';
        ASSERT_NO_THROW(gm->Load());
    }
}

} // namespace
