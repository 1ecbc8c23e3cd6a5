/*
 * Checks the in-memory fakes for prefs, notifications and analytics that other tests rely on. Each
 * one records what it was asked to do in public fields, and some fields, such as failSave and
 * answer, are set by a test to choose the outcome.
 */
#include "platform/fake/FakePrefs.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeAnalytics.h"
#include "platform/fake/FakeNotifications.h"

namespace {

TEST(FakePrefs, BehavesLikeTheRealStoreInMemory) {
    FakePrefs prefs;
    prefs.SetInt("i", 3);
    prefs.SetString("t", "12");
    EXPECT_EQ(prefs.GetInt("i"), 3);
    // Reading a value as the wrong kind gives the caller's default, even though "12" could be
    // parsed.
    EXPECT_EQ(prefs.GetInt("t", -1), -1) << "a text is not an integer";
    EXPECT_EQ(prefs.KindOf("t"), IPrefs::Kind::text);
    prefs.DeleteKey("i");
    EXPECT_FALSE(prefs.HasKey("i"));
    prefs.failSave = true;
    EXPECT_FALSE(prefs.Save());
    // The counter goes up for a failed save as well, so it counts attempts.
    EXPECT_EQ(prefs.saveCount, 1);
    prefs.DeleteAll();
    EXPECT_TRUE(prefs.values.empty());
}

TEST(FakeNotifications, RecordsRequestsAndDeliversDueOnes) {
    FakeNotifications n;
    n.answer = NotificationPermission::denied;
    n.RegisterForNotifications(NotificationType::alert);
    EXPECT_EQ(n.Permission(NotificationType::alert), NotificationPermission::denied);
    // The preset answer applies only to the type that was registered.
    EXPECT_EQ(n.Permission(NotificationType::badge), NotificationPermission::notDetermined);
    EXPECT_TRUE(n.Schedule({"b", "", "b", 20}));
    EXPECT_TRUE(n.Schedule({"a", "", "a", 10}));
    // The requests were added with the later one first. At time 15 only a, due at 10, is
    // delivered; b, due at 20, stays pending until CancelAll.
    n.Poll(15);
    ASSERT_EQ(n.delivered.size(), 1u);
    EXPECT_EQ(n.delivered[0].id, "a");
    n.CancelAll();
    n.ClearDelivered();
    EXPECT_TRUE(n.pending.empty());
    EXPECT_TRUE(n.delivered.empty());
    EXPECT_EQ(n.cancelAllCount, 1);
    EXPECT_EQ(n.clearDeliveredCount, 1);
}

TEST(FakeAnalytics, RecordsTheHelpersEvents) {
    FakeAnalytics a;
    a.LevelFail(2, "LEVEL_02", {{"percentage", 0.5}});
    a.LevelStart(3, "LEVEL_03");
    const auto fails = a.Named("level_fail");
    ASSERT_EQ(fails.size(), 1u);
    // std::get throws if the variant holds another type, so these lines check the stored type as
    // well as the value.
    EXPECT_EQ(std::get<long long>(fails[0].data.at("level")), 2);
    EXPECT_EQ(std::get<std::string>(fails[0].data.at("level_name")), "LEVEL_02");
    EXPECT_EQ(std::get<double>(fails[0].data.at("percentage")), 0.5);
    EXPECT_EQ(a.events.size(), 2u);
}

} // namespace
