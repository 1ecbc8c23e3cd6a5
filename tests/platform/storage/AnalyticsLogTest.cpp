/*
 * Checks the analytics file by reading it back: each event becomes one line of JSON with time,
 * event name and data. A fixed clock makes the whole line comparable. The other tests cover
 * appending to an existing file, the limits on names and parameters, and a data folder that cannot
 * be used, with LogCapture counting the messages.
 */
#include "platform/storage/AnalyticsLog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "StorageTestSupport.h"

namespace {

// Each line is parsed by itself, and parse throws on anything that is not one complete JSON value,
// so a record broken over two lines fails the test.
std::vector<nlohmann::json> Lines(const std::filesystem::path& file) {
    std::istringstream in(ReadBytes(file));
    std::vector<nlohmann::json> out;
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

AnalyticsLog::Clock FixedClock() {
    return [] { return std::string("2026-12-23T18:00:00.000Z"); };
}

TEST(AnalyticsLog, EachEventIsOneFlushedJsonLine) {
    TempDir dir;
    AnalyticsLog log(dir.path, FixedClock());
    log.LevelStart(3, "LEVEL_03");
    // Readable before anything is closed: every line is flushed.
    auto lines = Lines(dir / AnalyticsLog::fileName);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], nlohmann::json::parse(
                            R"({"time": "2026-12-23T18:00:00.000Z", "event": "level_start",
                                "data": {"level": 3, "level_name": "LEVEL_03"}})"));

    log.LevelFail(3, "LEVEL_03", {{"percentage", 0.25}});
    log.LevelComplete(4, "LEVEL_04", {{"shieldsSpent", 2LL}, {"usedCheckpoint", true}});
    log.AchievementUnlocked("ACHIEVEMENT_LEVEL4");
    log.Share("image", "completed");
    // The text holds a real line break, quotes and two bytes that are not valid UTF-8. The break
    // has to be escaped, or the file would have more than the six lines expected below.
    log.LogEvent("odd_text", {{"t", std::string("line\nbreak \"quoted\" \xff\xfe")}});
    lines = Lines(dir / AnalyticsLog::fileName);
    ASSERT_EQ(lines.size(), 6u);
    const struct {
        const char* event;
        const char* data;
    } expected[] = {
        {"level_start", R"({"level": 3, "level_name": "LEVEL_03"})"},
        {"level_fail", R"({"level": 3, "level_name": "LEVEL_03", "percentage": 0.25})"},
        {"level_complete", R"({"level": 4, "level_name": "LEVEL_04", "shieldsSpent": 2, "usedCheckpoint": true})"},
        {"achievement_unlocked", R"({"achievement_id": "ACHIEVEMENT_LEVEL4"})"},
        {"share", R"({"content_type": "image", "result": "completed"})"},
    };
    // Comparing parsed JSON ignores spacing and key order. The sixth line, odd_text, is not in the
    // table and is checked after the loop.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].event);
        EXPECT_EQ(lines[i]["event"], expected[i].event);
        EXPECT_EQ(lines[i]["data"], nlohmann::json::parse(expected[i].data));
    }
    // Invalid UTF-8 is replaced, never written raw.
    EXPECT_EQ(lines[5]["data"]["t"], "line\nbreak \"quoted\" \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(AnalyticsLog, AppendsAcrossRuns) {
    TempDir dir;
    { AnalyticsLog(dir.path, FixedClock()).LogEvent("first"); }
    { AnalyticsLog(dir.path, FixedClock()).LogEvent("second"); }
    const auto lines = Lines(dir / AnalyticsLog::fileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["event"], "second");
}

TEST(AnalyticsLog, OversizedOrBadlyNamedEventsAreDroppedWithAMessage) {
    TempDir dir;
    LogCapture capture;
    AnalyticsLog log(dir.path, FixedClock());
    AnalyticsData many;
    // 26 parameters are one over the limit; erasing p0 later leaves 25, which is accepted. Names
    // work the same way: 41 characters are dropped and 40 are kept.
    for (int i = 0; i < 26; ++i) many["p" + std::to_string(i)] = static_cast<long long>(i);
    log.LogEvent("", {});
    log.LogEvent(std::string(41, 'a'), {});
    log.LogEvent("has space", {});
    // Written raw, this name would close its own record and start a second, made-up one on the
    // next line.
    log.LogEvent("x\"}\n{\"event\":\"forged", {});
    log.LogEvent("too_many", many);
    many.erase("p0");
    log.LogEvent("just_enough", many);
    log.LogEvent(std::string(40, 'a'), {});
    const auto lines = Lines(dir / AnalyticsLog::fileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "just_enough");
    // The five are the empty name, the 41-character name, the one with a space, the one with
    // quotes and a line break, and too_many.
    EXPECT_EQ(capture.CountContaining("dropped"), 5);
}

TEST(AnalyticsLog, UnusableDataDirIsReportedOnce) {
    TempDir dir;
    WriteBytes(dir / "file", "x");
    LogCapture capture;
    // The path is an ordinary file, so no log can be created inside it. The one message covers the
    // whole life of the object; the two events after it are discarded silently.
    AnalyticsLog log(dir / "file", FixedClock());
    EXPECT_FALSE(log.IsWriting());
    log.LevelStart(1, "LEVEL_01");
    log.LevelStart(2, "LEVEL_02");
    EXPECT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.CountContaining((dir / "file").string()), 1);
}

} // namespace
