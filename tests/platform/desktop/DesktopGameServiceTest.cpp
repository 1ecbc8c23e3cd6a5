/*
 * These tests run a local game service that signs a player in after a delay, takes achievement
 * progress and keeps it in an SQLite file in a data folder. Authenticate only starts the sign-in;
 * Poll feeds in frame time and completes it, and reports made meanwhile wait for that moment. Most
 * tests therefore use a delay of 0 with Authenticate followed by Poll(0) before they report or
 * read. Storage tests open a second service on the same folder to see what was really saved.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>

#include <string>
#include <vector>

#include "platform/desktop/DesktopGameService.h"
#include "platform/storage/StorageTestSupport.h"

namespace {

struct Outcomes {
    std::vector<bool> results;
    IGameService::Completion Record() {
        // The callback points at this object, so an Outcomes must stay in place for as long as a
        // completion can still run.
        return [this](bool ok) { results.push_back(ok); };
    }
};

double PercentOf(const IGameService& s, const std::string& id) {
    for (const auto& a : s.Achievements())
        if (a.id == id) return a.percent;
    // Stored progress lies between 0 and 100, so -1 can't be mistaken for a real value.
    return -1;
}

struct DelayCase {
    const char* name;
    float delay;
    std::vector<float> frames; // unscaled frame times polled
    int signedInAfterFrame;    // 1-based; 0 = not within the frames
};

const DelayCase kDelays[] = {
    {"OneSecondAtSixtyFps", 1.0f, std::vector<float>(61, 1.0f / 60.0f), 60},
    {"HalfSecondInBigFrames", 0.5f, {0.2f, 0.2f, 0.2f}, 3},
    {"NotYetAfterPart", 2.0f, {0.5f, 0.5f, 0.5f}, 0},
    {"ZeroDelayOnFirstPoll", 0.0f, {0.0f}, 1},
};

class GameServiceDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(GameServiceDelayTest, SignInCompletesAfterTheDelayOnAPoll) {
    const DelayCase& c = GetParam();
    TempDir dir;
    DesktopGameService s(dir.path, c.delay);
    Outcomes out;
    s.Authenticate(out.Record());
    EXPECT_TRUE(s.IsAuthenticating());
    EXPECT_FALSE(s.IsAuthenticated());
    EXPECT_TRUE(out.results.empty()) << "the outcome never arrives inside the call";
    int signedAt = 0;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        s.Poll(c.frames[i]);
        // Only the first signed-in frame is kept, counted from 1 so that 0 can mean that it didn't
        // happen.
        if (s.IsAuthenticated() && signedAt == 0) signedAt = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(signedAt, c.signedInAfterFrame);
    // Comparing the whole list also catches a completion that runs twice.
    EXPECT_EQ(out.results, signedAt ? std::vector<bool>{true} : std::vector<bool>{});
}

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Delays, GameServiceDelayTest, ::testing::ValuesIn(kDelays),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(GameServiceTest, ReportsWhileSigningInWaitAndAreSentAfterwards) {
    TempDir dir;
    DesktopGameService s(dir.path, 0.5f);
    Outcomes out;
    s.ReportProgress("a", 50, out.Record()); // nobody signed in, nothing pending: refused
    s.Poll(0);
    EXPECT_EQ(out.results, std::vector<bool>{false});
    out.results.clear();

    s.Authenticate();
    s.ReportProgress("a", 40, out.Record());
    s.ReportProgress("b", 100, out.Record());
    s.Poll(0.25f);
    EXPECT_TRUE(out.results.empty());
    EXPECT_TRUE(s.Achievements().empty());
    // The two quarters add up to exactly 0.5, so this poll signs in and the waiting reports go out
    // in the same call.
    s.Poll(0.25f);
    EXPECT_EQ(out.results, (std::vector<bool>{true, true}));
    EXPECT_DOUBLE_EQ(PercentOf(s, "a"), 40);
    EXPECT_DOUBLE_EQ(PercentOf(s, "b"), 100);
}

TEST(GameServiceTest, SignOutDropsAPendingSignInAndItsReports) {
    TempDir dir;
    DesktopGameService s(dir.path, 1.0f);
    Outcomes signIn, report;
    s.Authenticate(signIn.Record());
    s.ReportProgress("a", 10, report.Record());
    s.SignOut();
    // Five seconds are well past the delay of 1, so a sign-in that was still pending would
    // complete here.
    s.Poll(5);
    EXPECT_FALSE(s.IsAuthenticated());
    EXPECT_EQ(signIn.results, std::vector<bool>{false});
    EXPECT_EQ(report.results, std::vector<bool>{false});
    s.Authenticate();
    s.Poll(1);
    // The report was answered with false and dropped; a later sign-in must not bring it back.
    EXPECT_TRUE(s.Achievements().empty());
}

TEST(GameServiceTest, ProgressIsClampedAndNeverGoesDown) {
    TempDir dir;
    LogCapture log;
    DesktopGameService s(dir.path, 0);
    s.Authenticate();
    s.Poll(0);
    s.ReportProgress("a", 60);
    s.ReportProgress("a", 20);
    s.ReportProgress("b", 250);
    s.ReportProgress("c", -5);
    s.ReportProgress("", 10);
    s.ReportProgress("d", std::nan(""));
    EXPECT_DOUBLE_EQ(PercentOf(s, "a"), 60);
    EXPECT_DOUBLE_EQ(PercentOf(s, "b"), 100);
    EXPECT_DOUBLE_EQ(PercentOf(s, "c"), 0);
    EXPECT_EQ(PercentOf(s, "d"), -1);
    EXPECT_EQ(s.Achievements().size(), 3u);
    // The empty id and the NaN are refused and store nothing, whereas 250 and -5 are clamped to
    // 100 and 0 and kept.
    EXPECT_EQ(log.CountContaining("refused a report"), 2);
    for (const auto& a : s.Achievements()) EXPECT_EQ(a.unlocked, a.id == "b") << a.id;
}

TEST(GameServiceTest, AchievementsSurviveReopening) {
    TempDir dir;
    {
        DesktopGameService s(dir.path, 0);
        s.Authenticate();
        s.Poll(0);
        s.ReportProgress("vorlen.level1", 100);
        s.ReportProgress("vorlen.runs", 42.5);
        // An id is free text: quotes and SQL inside it must be stored as they are and come back
        // unchanged.
        s.ReportProgress("it's \"quoted\"; DROP TABLE achievements;--", 7);
    }
    DesktopGameService s(dir.path, 0);
    EXPECT_TRUE(s.Achievements().empty()) << "only a signed-in player sees them";
    s.Authenticate();
    s.Poll(0);
    EXPECT_DOUBLE_EQ(PercentOf(s, "vorlen.level1"), 100);
    EXPECT_DOUBLE_EQ(PercentOf(s, "vorlen.runs"), 42.5);
    EXPECT_DOUBLE_EQ(PercentOf(s, "it's \"quoted\"; DROP TABLE achievements;--"), 7);
    s.ReportProgress("vorlen.runs", 10); // lower than stored: the stored value stays
    // The earlier service is still open, so the stored 42.5 has to be readable in the file
    // already.
    DesktopGameService third(dir.path, 0);
    third.Authenticate();
    third.Poll(0);
    EXPECT_DOUBLE_EQ(PercentOf(third, "vorlen.runs"), 42.5);
}

TEST(GameServiceTest, ACorruptFileIsMovedAsideAndTheServiceStartsEmpty) {
    TempDir dir;
    // The file begins with the text of an SQLite header, but what follows is not a database.
    WriteBytes(dir / DesktopGameService::fileName, std::string("SQLite format 3") + std::string(4000, '\x5a'));
    LogCapture log;
    DesktopGameService s(dir.path, 0);
    EXPECT_EQ(log.CountContaining("game service: "), 1);
    EXPECT_EQ(log.CountContaining("moved it to"), 1);
    // The damaged file is kept under a new name, so its bytes are not lost.
    EXPECT_EQ(FilesStartingWith(dir.path, std::string(DesktopGameService::fileName) + ".corrupt-").size(), 1u);
    s.Authenticate();
    s.Poll(0);
    s.ReportProgress("a", 30);
    // Reading 30 through a second service proves that a fresh file took the damaged one's place
    // and not just memory.
    DesktopGameService again(dir.path, 0);
    again.Authenticate();
    again.Poll(0);
    EXPECT_DOUBLE_EQ(PercentOf(again, "a"), 30);
}

TEST(GameServiceTest, RowsOfAnotherShapeAreSkippedWithAWarning) {
    TempDir dir;
    {
        // Opening and closing the service once creates the file and the table that the inserts
        // below need.
        DesktopGameService s(dir.path, 0);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / DesktopGameService::fileName).c_str(), &db), SQLITE_OK);
    // SQLite accepts values of another type than the column's, so a text percentage and a blob id
    // can get in. Those are the two rows to skip.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO achievements VALUES('good', 25, 0);"
                           "INSERT INTO achievements VALUES('bad', 'many', 0);"
                           "INSERT INTO achievements VALUES(X'00', 5, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    LogCapture log;
    DesktopGameService s(dir.path, 0);
    EXPECT_EQ(log.CountContaining("2 achievement row(s) of an unknown shape"), 1);
    s.Authenticate();
    s.Poll(0);
    ASSERT_EQ(s.Achievements().size(), 1u);
    EXPECT_DOUBLE_EQ(PercentOf(s, "good"), 25);
}

TEST(GameServiceTest, AnUnusableDataDirKeepsTheServiceWorkingInMemory) {
    TempDir dir;
    // A plain file stands where the data folder should be, so no database can be created under it.
    WriteBytes(dir / "file", "not a folder");
    LogCapture log;
    DesktopGameService s(dir / "file", 0);
    EXPECT_EQ(log.CountContaining("kept in memory only"), 1);
    s.Authenticate();
    s.Poll(0);
    s.ReportProgress("a", 50);
    EXPECT_DOUBLE_EQ(PercentOf(s, "a"), 50);
}

TEST(GameServiceTest, TheViewShowsTheSignedInPlayersAchievements) {
    TempDir dir;
    LogCapture log;
    std::vector<std::string> printed;
    DesktopGameService s(dir.path, 0, [&](std::string_view l) { printed.emplace_back(l); });
    s.ShowAchievementsUI();
    EXPECT_EQ(log.CountContaining("needs a signed-in player"), 1);
    EXPECT_TRUE(printed.empty());
    s.Authenticate();
    s.Poll(0);
    s.ReportProgress("x", 100);
    s.ReportProgress("y", 12.5);
    s.ShowAchievementsUI();
    // Percentages are printed with one decimal, and only the entry at 100 is marked as unlocked.
    EXPECT_EQ(printed, (std::vector<std::string>{"achievements of Local Player: 2", "  x 100.0% unlocked", "  y 12.5%"}));
    std::vector<GameServiceAchievement> seen;
    s.SetViewHandler([&](const std::vector<GameServiceAchievement>& list) { seen = list; });
    s.ShowAchievementsUI();
    EXPECT_EQ(seen.size(), 2u);
    // Once a handler is set it gets the list in place of the printer, so the count stays at the
    // earlier three lines.
    EXPECT_EQ(printed.size(), 3u);
}

} // namespace
