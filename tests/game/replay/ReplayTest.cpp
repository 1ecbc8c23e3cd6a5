#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/replay/Replay.h"

namespace {

const char* const kGood =
    "vorlen-replay 1\n"
    "build 0.1\n"
    "level 3\n"
    "tempo 1\n"
    "audio-offset-ms -20\n"
    "completion 0.5\n"
    "diamonds 4\n"
    "crowns 1\n"
    "perfect no\n"
    "deaths 1\n"
    "input\n"
    "set mouse-as-touch off\n"
    "12 down 0 540 960\n"
    "13 move 0 540 1136\n"
    "14 up 0 540 1136\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(Replay, ReadsWhatItWrites) {
    Replay r;
    std::string error;
    ASSERT_TRUE(Replay::Parse(kGood, "good.replay", r, error)) << error;
    EXPECT_EQ(r.build, "0.1");
    EXPECT_EQ(r.level, 3);
    EXPECT_EQ(r.audioOffsetMs, -20);
    EXPECT_EQ(r.result, (ReplayResult{0.5f, 4, 1, false, 1}));
    EXPECT_EQ(r.inputLine, 12);
    EXPECT_EQ(r.Format(), kGood);

    engine::InputScript script;
    ASSERT_TRUE(r.Script("good.replay", script, error)) << error;
    ASSERT_EQ(script.events.size(), 3u);
    EXPECT_EQ(script.events[0].line, 13); // a line of the file, not of the input alone
    EXPECT_EQ(script.events[0].frame, 12);

    // A completion that is no round number comes back as the same float.
    r.result.completion = 0.210938424f;
    Replay again;
    ASSERT_TRUE(Replay::Parse(r.Format(), "again.replay", again, error)) << error;
    EXPECT_EQ(again.result, r.result);
}

// Each damaged file is refused with its name, the line and what is wrong.
TEST(Replay, DamagedFilesNameTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* where;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"empty", "", "x.replay:1:", "empty"},
        {"not a replay", "hello\n", "x.replay:1:", "not a replay"},
        {"future version", Replaced(kGood, "vorlen-replay 1", "vorlen-replay 7"), "x.replay:1:", "version 7"},
        {"bad count", Replaced(kGood, "diamonds 4", "diamonds four"), "x.replay:7:", "diamonds"},
        {"level out of range", Replaced(kGood, "level 3", "level 0"), "x.replay:3:", "level"},
        {"completion above 1", Replaced(kGood, "completion 0.5", "completion 1.5"), "x.replay:6:", "completion"},
        {"perfect neither", Replaced(kGood, "perfect no", "perfect maybe"), "x.replay:9:", "perfect"},
        {"unknown key", Replaced(kGood, "tempo 1\n", "tempo 1\ncolour red\n"), "x.replay:5:", "colour"},
        {"repeated key", Replaced(kGood, "crowns 1\n", "crowns 1\ncrowns 2\n"), "x.replay:9:", "second"},
        {"missing key", Replaced(kGood, "deaths 1\n", ""), "x.replay:10:", "deaths"},
        {"cut short", std::string(kGood).substr(0, 60), "x.replay:", "cut short"},
        {"damaged input", Replaced(kGood, "13 move 0 540 1136", "13 mvoe 0 540 1136"), "x.replay:14:", ""},
    };
    for (const Case& c : cases) {
        Replay r;
        r.level = 42;
        std::string error;
        EXPECT_FALSE(Replay::Parse(c.text, "x.replay", r, error)) << c.name;
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(r.level, 42) << c.name; // left untouched
    }
}

TEST(Replay, MissingFileIsNamed) {
    Replay r;
    std::string error;
    EXPECT_FALSE(Replay::Load("/nonexistent/run.replay", r, error));
    EXPECT_NE(error.find("/nonexistent/run.replay"), std::string::npos) << error;
}

TEST(ReplayResult, OrdersRunsOfALevel) {
    struct Case {
        const char* name;
        ReplayResult better, worse;
    };
    const std::vector<Case> cases = {
        {"further", {0.6f, 0, 0, false, 1}, {0.5f, 9, 3, false, 0}},
        {"more pickups", {1, 10, 2, false, 0}, {1, 9, 2, false, 0}},
        {"perfect", {1, 10, 3, true, 0}, {1, 10, 3, false, 0}},
        {"fewer deaths", {1, 10, 3, false, 1}, {1, 10, 3, false, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.better.BetterThan(c.worse)) << c.name;
        EXPECT_FALSE(c.worse.BetterThan(c.better)) << c.name;
        EXPECT_FALSE(c.better.BetterThan(c.better)) << c.name;
    }
}

} // namespace
