/*
 * Feeds damaged files to the stores and checks that they open, keep working and log what they
 * should. For the databases, a healthy file is built once, and each round alters a copy by
 * flipping bytes and sometimes cutting it short, opens it, then writes and rereads a value. When a
 * store refuses a file, the test wants the damaged bytes kept under another name. The notification
 * file is cut at many lengths instead.
 */
#include <gtest/gtest.h>

#include <random>

#include "StorageTestSupport.h"
#include "platform/storage/NotificationSchedule.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqlitePrefs.h"

namespace {

// Opens a store in dir, writes one value, drops it; then reads that value back.
struct StoreKind {
    const char* name;
    const char* file;
    void (*fill)(const std::filesystem::path& dir);
    // Opens the store and tells how many of the 300 integer keys from fill it can still find.
    std::size_t (*count)(const std::filesystem::path& dir);
    bool (*writeAndReadBack)(const std::filesystem::path& dir);
};

const StoreKind kStores[] = {
    {"prefs", SqlitePrefs::fileName,
     [](const std::filesystem::path& dir) {
         SqlitePrefs p(dir);
         for (int i = 0; i < 300; ++i) {
             p.SetInt("i" + std::to_string(i), i);
             p.SetString("s" + std::to_string(i), std::string(30, 'a' + i % 26));
         }
     },
     [](const std::filesystem::path& dir) {
         SqlitePrefs p(dir);
         std::size_t n = 0;
         for (int i = 0; i < 300; ++i) n += p.HasKey("i" + std::to_string(i)) ? 1 : 0;
         return n;
     },
     [](const std::filesystem::path& dir) {
         { SqlitePrefs(dir).SetInt("probe", 77); }
         // The first store is closed at the end of its block, so the value must come back from
         // disk through a second one.
         return SqlitePrefs(dir).GetInt("probe") == 77;
     }},
    {"cloud", SqliteCloudStore::fileName,
     [](const std::filesystem::path& dir) {
         SqliteCloudStore c(dir / "data", dir);
         for (int i = 0; i < 300; ++i) {
             c.SetLong("i" + std::to_string(i), i);
             c.SetString("s" + std::to_string(i), std::string(30, 'a' + i % 26));
         }
     },
     [](const std::filesystem::path& dir) {
         SqliteCloudStore c(dir / "data", dir);
         std::size_t n = 0;
         for (int i = 0; i < 300; ++i) n += c.HasKey("i" + std::to_string(i)) ? 1 : 0;
         return n;
     },
     [](const std::filesystem::path& dir) {
         { SqliteCloudStore(dir / "data", dir).SetLong("probe", 77); }
         return SqliteCloudStore(dir / "data", dir).GetLong("probe") == 77;
     }},
};

void PrintTo(const StoreKind& k, std::ostream* os) { *os << k.name; }

class DamagedDatabase : public ::testing::TestWithParam<StoreKind> {};

TEST_P(DamagedDatabase, RandomDamageIsSurvivedAndTheFileKeptWhenRefused) {
    const StoreKind& kind = GetParam();
    std::string pristine;
    {
        TempDir seed;
        kind.fill(seed.path);
        // Read once fill has closed its store, so whatever the store writes on closing is
        // included.
        pristine = ReadBytes(seed / kind.file);
    }
    // Makes sure the file is large enough for the random flips to reach well beyond the header.
    ASSERT_GT(pristine.size(), 16384u);
    std::mt19937 rng(7);
    int refused = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string damaged = pristine;
        const int flips = 1 + static_cast<int>(rng() % 40);
        const std::size_t span = round % 4 == 0 ? 100 : damaged.size();  // every fourth round hits the header
        // The mask is 1 to 255 and never 0, so each flip changes the byte it hits.
        for (int f = 0; f < flips; ++f) damaged[rng() % span] ^= static_cast<char>(1 + rng() % 255);
        // Every fifth round also cuts the file to a random shorter length, possibly to nothing.
        // Rounds 0, 20 and 40 combine this with header damage.
        if (round % 5 == 0) damaged.resize(rng() % damaged.size());
        TempDir dir;
        WriteBytes(dir / kind.file, damaged);
        // Must exist before the store opens, as the messages checked below come from that call.
        LogCapture log;
        const std::size_t loaded = kind.count(dir.path);
        const auto moved = FilesStartingWith(dir.path, std::string(kind.file) + ".corrupt-");
        if (!moved.empty()) {
            ++refused;
            ASSERT_EQ(moved.size(), 1u);
            // The copy set aside must match the damaged input byte for byte, so the store may not
            // alter the file before it gives up on it.
            EXPECT_EQ(ReadBytes(moved[0]), damaged);
            EXPECT_GE(log.CountContaining((dir / kind.file).string() + " is corrupt"), 1);
            // Found at open: defaults. Found later: what memory held is written anew.
            if (log.CountContaining("started from defaults") > 0) {
                // Starting from defaults means that none of the old keys may show up.
                EXPECT_EQ(loaded, 0u);
            } else {
                EXPECT_EQ(log.CountContaining("wrote the values held in memory"), 1);
            }
        }
        // Applies to every round, refused or not: the store must still take a new value and give
        // it back after reopening.
        EXPECT_TRUE(kind.writeAndReadBack(dir.path));
    }
    // Without at least one refusal the checks in the branch above would never have run.
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, DamagedDatabase, ::testing::ValuesIn(kStores),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DamagedNotificationFile, EveryTruncationIsSurvived) {
    std::string full;
    {
        TempDir seed;
        NotificationSchedule s(seed.path, [](std::string_view) {});
        s.RegisterForNotifications(NotificationType::alert);
        // The quote inside each text must survive in the file's format, where a careless writer
        // could end the string early.
        for (int i = 0; i < 5; ++i) s.Schedule({"id" + std::to_string(i), "title", "text \"" + std::to_string(i), i});
        // The schedule is still alive here, so Schedule itself must have written the file.
        full = ReadBytes(seed / NotificationSchedule::fileName);
    }
    // Steps by three bytes from an empty file and stops short of the full length, so each input is
    // a true truncation.
    for (std::size_t cut = 0; cut < full.size(); cut += 3) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        TempDir dir;
        WriteBytes(dir / NotificationSchedule::fileName, full.substr(0, cut));
        LogCapture log;
        NotificationSchedule s(dir.path, [](std::string_view) {});
        // A cut may lose entries but must not invent more than the five written.
        EXPECT_LE(s.Pending().size(), 5u);
        // An empty file is exempt; any other cut must give exactly one log line naming the file.
        if (cut > 0) {
            EXPECT_EQ(log.CountContaining((dir / NotificationSchedule::fileName).string()), 1);
        }
        // This object never calls RegisterForNotifications, so a new entry must be accepted
        // whatever the cut left of the old state.
        EXPECT_TRUE(s.Schedule({"after", "", "x", 1}));
    }
}

} // namespace
