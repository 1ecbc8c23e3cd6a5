/*
 * Pins down how the in-memory cloud store reports changes, converts between kinds and enforces its
 * limits, so that tests built on it meet the behaviour they would get from the real store. Changes
 * reach subscribers either at once through SimulateChange or in queued order at the next Poll.
 */
#include "platform/fake/FakeCloudStore.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeCloudStore, ReportsArriveAtOnceOrOnPollLikeTheRealStore) {
    FakeCloudStore cloud;
    std::vector<CloudChange> got;
    cloud.changed.Subscribe([&](const CloudChange& c) { got.push_back(c); });

    cloud.RemoteSet("LEVEL_01_diamondsCollected", 4LL);
    // RemoteSet changes the value without telling subscribers; the single report received comes
    // from this call.
    cloud.SimulateChange(CloudChangeReason::serverChange, {"LEVEL_01_diamondsCollected"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reason, CloudChangeReason::serverChange);
    EXPECT_EQ(cloud.GetLong("LEVEL_01_diamondsCollected"), 4);
    EXPECT_TRUE(cloud.writtenKeys.empty()) << "remote writes are not this device's";

    for (auto reason : {CloudChangeReason::initialSync, CloudChangeReason::accountChange})
        cloud.QueueChange(reason, {"k"});
    EXPECT_EQ(got.size(), 1u);
    cloud.Poll();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].reason, CloudChangeReason::initialSync);
    EXPECT_EQ(got[2].reason, CloudChangeReason::accountChange);
}

TEST(FakeCloudStore, KeepsTheRealLimitsAndConversions) {
    FakeCloudStore cloud;
    EXPECT_TRUE(cloud.SetDouble("d", 2.9));
    // Doubles lose their fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. A text is not
    // parsed: "7" reads as 0.
    EXPECT_EQ(cloud.GetLong("d"), 2);
    EXPECT_TRUE(cloud.SetDouble("n", -2.9));
    EXPECT_EQ(cloud.GetLong("n"), -2);
    EXPECT_TRUE(cloud.SetBool("b", true));
    EXPECT_EQ(cloud.GetDouble("b"), 1.0);
    EXPECT_TRUE(cloud.SetString("s", "7"));
    EXPECT_EQ(cloud.GetLong("s"), 0);
    EXPECT_FALSE(cloud.GetBool("missing"));

    EXPECT_FALSE(cloud.SetLong(std::string(65, 'k'), 1));
    EXPECT_FALSE(cloud.HasKey(std::string(65, 'k')));
    // The refused 65-character key stores nothing but leaves one quotaViolation report waiting in
    // the queue.
    ASSERT_EQ(cloud.Queued().size(), 1u);
    EXPECT_EQ(cloud.Queued()[0].reason, CloudChangeReason::quotaViolation);
    EXPECT_FALSE(cloud.SetString("big", std::string(CloudLimits::maxTotalBytes, 'x')));
    // With d, n, b and s stored, i starts at 4 and the loop adds k4 to k1023, which fills all 1024
    // places. The key k1000 used below is among them.
    for (int i = static_cast<int>(cloud.values.size()); i < 1024; ++i)
        ASSERT_TRUE(cloud.SetBool("k" + std::to_string(i), true));
    EXPECT_FALSE(cloud.SetBool("one-more", true));
    EXPECT_TRUE(cloud.SetBool("k1000", false)) << "replacing a key is no new key";
}

} // namespace
