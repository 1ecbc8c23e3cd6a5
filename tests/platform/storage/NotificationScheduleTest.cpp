/*
 * Checks that scheduled notifications outlive the object that holds them, print when due and
 * survive damaged files. Each test works in a temporary folder of its own, and a second schedule
 * opened on the same folder shows what reached the disk. Time is whatever number the test hands to
 * Poll, so nothing waits on a real clock. Printed lines and log messages are captured and compared
 * as text.
 */
#include "platform/storage/NotificationSchedule.h"

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

namespace {

// The printer captures this, so a Printed must outlive the schedule that holds its printer and
// must not be moved; the tests declare it before the schedule.
struct Printed {
    std::vector<std::string> lines;
    NotificationSchedule::Printer printer() {
        return [this](std::string_view l) { lines.emplace_back(l); };
    }
};

std::vector<std::string> Ids(const std::vector<LocalNotification>& v) {
    std::vector<std::string> out;
    for (const auto& n : v) out.push_back(n.id);
    return out;
}

void AllowEverything(INotifications& n) {
    n.RegisterForNotifications(NotificationType::badge);
    n.RegisterForNotifications(NotificationType::alert);
    n.RegisterForNotifications(NotificationType::sound);
}

TEST(NotificationSchedule, ScheduleAndCancelsPersistInFireTimeOrder) {
    TempDir dir;
    {
        NotificationSchedule s(dir.path);
        EXPECT_EQ(s.Permission(NotificationType::alert), NotificationPermission::notDetermined);
        AllowEverything(s);
        // Scheduled out of order on purpose: "late" at 300 comes before "early" at 100, and is
        // then moved to 150, which still sorts after 100.
        EXPECT_TRUE(s.Schedule({"late", "T", "late text", 300}));
        EXPECT_TRUE(s.Schedule({"early", "T", "early text", 100}));
        EXPECT_TRUE(s.Schedule({"gone", "T", "x", 200}));
        EXPECT_TRUE(s.Schedule({"late", "T2", "moved \"earlier\"", 150}));  // same id replaces
        s.Cancel("gone");
        s.Cancel("unknown");
    }
    // The first schedule is gone by now, so everything read here comes from the folder.
    NotificationSchedule s(dir.path);
    EXPECT_EQ(Ids(s.Pending()), (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(s.Pending()[1].text, "moved \"earlier\"");
    EXPECT_EQ(s.Pending()[1].title, "T2");
    for (auto t : {NotificationType::badge, NotificationType::alert, NotificationType::sound})
        EXPECT_EQ(s.Permission(t), NotificationPermission::granted);
    s.CancelAll();
    // Opened while s is still alive, so CancelAll itself must have written the empty list, not the
    // destructor.
    NotificationSchedule after(dir.path);
    EXPECT_TRUE(after.Pending().empty());
}

TEST(NotificationSchedule, PollPrintsDueNotificationsOnceAsOneLine) {
    TempDir dir;
    Printed out;
    NotificationSchedule s(dir.path, out.printer());
    AllowEverything(s);
    s.Schedule({"b", "", "second", 20});
    // Added after "b" but due earlier (10 against 20), so it must print first, with its line break
    // turned into a space.
    s.Schedule({"a", "", "first\nline", 10});
    s.Schedule({"c", "", "later", 1000});
    s.Poll(5);
    EXPECT_TRUE(out.lines.empty());
    // A notification due exactly at the polled time counts as due: "b" fires at 20.
    s.Poll(20);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"notification: first line", "notification: second"}));
    s.Poll(999);
    EXPECT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(Ids(s.Pending()), std::vector<std::string>{"c"});
    EXPECT_EQ(Ids(s.Delivered()), (std::vector<std::string>{"a", "b"}));
    s.ClearDelivered();
    EXPECT_TRUE(s.Delivered().empty());
    EXPECT_EQ(Ids(s.Pending()), std::vector<std::string>{"c"}) << "clearing cancels nothing";
    NotificationSchedule reopened(dir.path);
    EXPECT_TRUE(reopened.Delivered().empty());
    EXPECT_EQ(Ids(reopened.Pending()), std::vector<std::string>{"c"});
}

TEST(NotificationSchedule, WithoutAlertConsentDueNotificationsPassUnseen) {
    TempDir dir;
    Printed out;
    NotificationSchedule s(dir.path, out.printer());
    // AllowEverything is not called here, so the entry leaves the pending list when due without
    // being printed or listed as delivered.
    s.Schedule({"a", "", "text", 1});
    s.Poll(2);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_TRUE(s.Pending().empty());
    EXPECT_TRUE(s.Delivered().empty());
}

TEST(NotificationSchedule, RefusesWhatAPhoneWouldRefuse) {
    TempDir dir;
    LogCapture log;
    NotificationSchedule s(dir.path);
    EXPECT_FALSE(s.Schedule({"", "t", "text", 1}));
    EXPECT_FALSE(s.Schedule({"id", "t", "", 1}));
    for (std::size_t i = 0; i < INotifications::maxPending; ++i)
        ASSERT_TRUE(s.Schedule({"n" + std::to_string(i), "", "x", 5}));
    EXPECT_FALSE(s.Schedule({"one-more", "", "x", 5}));
    // With the list full, an id already in it is still accepted, because replacing does not raise
    // the count.
    EXPECT_TRUE(s.Schedule({"n3", "", "replacing is fine", 5}));
    EXPECT_EQ(s.Pending().size(), INotifications::maxPending);
    // The three refusals are the empty id, the empty text and the entry past the limit.
    EXPECT_EQ(log.CountContaining("refused"), 3);
}

TEST(NotificationSchedule, DamagedFilesGiveAClearMessage) {
    struct Case {
        const char* name;
        std::string content;
        std::size_t pending;
        bool movedAside;
        const char* logText;
    } cases[] = {
        {"garbage", "\x01\x02 not json {", 0, true, "is not a valid schedule"},
        {"array", "[1, 2, 3]", 0, true, "is not a valid schedule"},
        {"truncated", R"({"pending": [{"id": "a", "text": "t", "fireTime": 1}, {"id": )", 0, true,
         "is not a valid schedule"},
        {"bad entries", R"({"pending": [{"id": "ok", "text": "t", "fireTime": 1}, {"id": 5}, "x",
                          {"id": "", "text": "t", "fireTime": 1}, {"id": "f", "text": "t", "fireTime": "soon"}],
                          "permissions": {"alert": "maybe"}})",
         1, false, "5 unreadable entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / NotificationSchedule::fileName;
        WriteBytes(file, c.content);
        LogCapture log;
        NotificationSchedule s(dir.path);
        // In "bad entries" only "ok" survives; the other four entries and the permission "maybe"
        // make up the five reported as unreadable.
        EXPECT_EQ(s.Pending().size(), c.pending);
        EXPECT_EQ(log.CountContaining(file.string()), 1);
        EXPECT_EQ(log.CountContaining(c.logText), 1);
        const auto moved = FilesStartingWith(dir.path, "notifications.json.corrupt-");
        ASSERT_EQ(moved.size(), c.movedAside ? 1u : 0u);
        if (c.movedAside) {
            // The damaged file is kept byte for byte under its new name, so its content is not
            // lost when the schedule is next saved.
            EXPECT_EQ(ReadBytes(moved[0]), c.content);
        }
        EXPECT_TRUE(s.Schedule({"new", "", "x", 1}));
    }
}

} // namespace
