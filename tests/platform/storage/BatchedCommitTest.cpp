/*
 * Checks that the SQLite prefs and cloud stores write a frame of many keys completely and
 * correctly, whatever its size. Both tests run once for each entry in kSizes, mix value kinds
 * within a frame, and read the result through a newly opened store, so values held in the writer's
 * memory cannot hide a missing row.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "StorageTestSupport.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqlitePrefs.h"

namespace {

// Frames of many keys go to the file in batches of several sizes: every count here crosses a
// different mix of them (64, 16, 4, 1 rows).
struct FrameSize {
    // This becomes part of the test name, where GoogleTest accepts only letters, digits and
    // underscores and needs each name to be unique.
    const char* name;
    int keys;
};
// 85 is 64 + 16 + 4 + 1, so one batch of each size adds up to it; 200 is 3 * 64 + 2 * 4.
const FrameSize kSizes[] = {{"One", 1}, {"Five", 5}, {"EveryBatchSize", 85}, {"SeveralLargeBatches", 200}};

class BatchedCommit : public ::testing::TestWithParam<FrameSize> {};

// The number at the end keeps keys distinct while the prefixes repeat: 2 and 9 give LEVEL2_key2
// and LEVEL2_key9.
std::string Key(int i) { return "LEVEL" + std::to_string(i % 7) + "_key" + std::to_string(i); }

TEST_P(BatchedCommit, EveryPrefOfAFrameOfMixedKindsReadsBackAfterReopen) {
    TempDir dir;
    const int n = GetParam().keys;
    {
        SqlitePrefs prefs(dir.path);
        // The first frame stores each key as an integer, so the second has to replace the kind of
        // a row as well as its value.
        for (int i = 0; i < n; ++i) prefs.SetInt(Key(i), -1);
        prefs.EndFrame();
        for (int i = 0; i < n; ++i) {
            if (i % 3 == 0) prefs.SetInt(Key(i), i * 11);
            else if (i % 3 == 1) prefs.SetFloat(Key(i), static_cast<float>(i) + 0.5f);
            else prefs.SetString(Key(i), std::string(static_cast<std::size_t>(i % 50), 'a' + i % 26));
        }
        // This key was also set in the same frame, and the later delete must win. With one key it
        // is the only check left, as the loop below then runs zero times.
        prefs.DeleteKey(Key(n - 1));
        prefs.EndFrame();
        ASSERT_FALSE(prefs.HasPendingChanges());
    }
    SqlitePrefs reread(dir.path);
    for (int i = 0; i + 1 < n; ++i) {
        SCOPED_TRACE(Key(i));
        if (i % 3 == 0) EXPECT_EQ(reread.GetInt(Key(i)), i * 11);
        else if (i % 3 == 1) EXPECT_EQ(reread.GetFloat(Key(i)), static_cast<float>(i) + 0.5f);
        else EXPECT_EQ(reread.GetString(Key(i)), std::string(static_cast<std::size_t>(i % 50), 'a' + i % 26));
    }
    EXPECT_FALSE(reread.HasKey(Key(n - 1)));
}

// One key of the frame meets another device's larger value that this device had not read:
// that value stays, wherever the key falls among the batches, and every other key is written.
TEST_P(BatchedCommit, AnUnreadLargerValueStaysAmongAFrameOfCloudWrites) {
    TempDir dir;
    const int n = GetParam().keys;
    const int contested = n / 2;
    SqliteCloudStore a(dir / "a", dir / "cloud");
    SqliteCloudStore b(dir / "b", dir / "cloud");
    // Both stores are already open on the shared cloud folder when b writes, so a has not seen the
    // 1000.
    ASSERT_TRUE(b.SetLong(Key(contested), 1000));
    ASSERT_TRUE(b.Synchronize());
    for (int i = 0; i < n; ++i) {
        if (i % 4 == 0) ASSERT_TRUE(a.SetLong(Key(i), i));
        else if (i % 4 == 1) ASSERT_TRUE(a.SetDouble(Key(i), i + 0.25));
        else if (i % 4 == 2) ASSERT_TRUE(a.SetBool(Key(i), true));
        else ASSERT_TRUE(a.SetString(Key(i), "v" + std::to_string(i)));
    }
    // This replaces whatever kind the loop gave the contested key, so a goes into the sync with
    // the integer 5 against 1000. For 85 keys that is key 42, which the loop had set to a bool.
    ASSERT_TRUE(a.SetLong(Key(contested), 5));
    ASSERT_TRUE(a.Synchronize());
    // A third device with its own empty folder sees only what reached the shared cloud.
    SqliteCloudStore c(dir / "c", dir / "cloud");
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(Key(i));
        if (i == contested) EXPECT_EQ(c.GetLong(Key(i)), 1000);
        else if (i % 4 == 0) EXPECT_EQ(c.GetLong(Key(i)), i);
        else if (i % 4 == 1) EXPECT_EQ(c.GetDouble(Key(i)), i + 0.25);
        else if (i % 4 == 2) EXPECT_TRUE(c.GetBool(Key(i)));
        else EXPECT_EQ(c.GetString(Key(i)), "v" + std::to_string(i));
    }
    EXPECT_EQ(a.GetLong(Key(contested)), 1000) << "the writer learns that its value gave way";
}

INSTANTIATE_TEST_SUITE_P(Frames, BatchedCommit, ::testing::ValuesIn(kSizes),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
