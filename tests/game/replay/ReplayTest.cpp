/*
 * Checks the text format of a replay in both its versions: what is read, what is written back, and
 * how damaged text is refused. Two good texts, one per version, serve as the base; the damage
 * tests change one spot in them and expect a message with the file, the line and a telling word.
 * The expected line numbers are counted by hand from these texts, so adding or removing a line in
 * them shifts the expectations. The last test covers how two results of a level are ranked.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/replay/Replay.h"

namespace {

// A replay's text with the header both versions write; `versionTwoLines` stand where only
// version 2 has lines.
std::string ReplayText(int version, int audioOffsetMs, const std::string& versionTwoLines, const std::string& rest) {
    return "vorlen-replay " + std::to_string(version) +
           "\n"
           "build 0.1\n"
           "level 3\n"
           "tempo 1\n"
           "audio-offset-ms " +
           std::to_string(audioOffsetMs) + "\n" + versionTwoLines +
           "completion 0.5\n"
           "diamonds 4\n"
           "crowns 1\n"
           "perfect no\n"
           "deaths 1\n"
           "input\n" +
           rest;
}

const std::string kGood = ReplayText(1, -20, "",
                                     "set mouse-as-touch off\n"
                                     "12 down 0 540 960\n"
                                     "13 move 0 540 1136\n"
                                     "14 up 0 540 1136\n");

// Changes the first match only. A missing `from` is reported and the text returned as it was,
// since calling replace at npos would throw and hide which case was mistyped.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A damaged file: where its message must start ("<file>:<line>:") and a word it must hold.
struct DamagedReplay {
    const char* name;
    std::string text;
    // Ends after "x.replay:" in the cases that leave the line open.
    const char* where;
    // An empty string is found in any message, so such a case checks the place alone.
    const char* what;
};

// Each file is refused with its name, the line and what is wrong, and leaves the replay
// it was read into untouched.
void ExpectEachRefused(const std::vector<DamagedReplay>& cases) {
    for (const DamagedReplay& c : cases) {
        Replay r;
        // No text used here holds level 42, so any value written before the refusal would show.
        r.level = 42;
        std::string error;
        EXPECT_FALSE(Replay::Parse(c.text, "x.replay", r, error)) << c.name;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(r.level, 42) << c.name; // left untouched
    }
}

TEST(Replay, ReadsWhatItWrites) {
    Replay r;
    std::string error;
    ASSERT_TRUE(Replay::Parse(kGood, "good.replay", r, error)) << error;
    EXPECT_EQ(r.build, "0.1");
    EXPECT_EQ(r.level, 3);
    EXPECT_EQ(r.audioOffsetMs, -20);
    EXPECT_EQ(r.result, (ReplayResult{0.5f, 4, 1, false, 1}));
    // The input's first line within the whole file, after ten header lines and the "input" line
    // itself. Script needs it to report places in the file.
    EXPECT_EQ(r.inputLine, 12);
    // Byte for byte the same, so reading and writing a version 1 file does not turn it into
    // version 2.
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

TEST(Replay, DamagedFilesNameTheirLine) {
    ExpectEachRefused({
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
    });
}

// Version 2 keeps the screen and the clock of the run: frame times and the run's own steps.
const std::string kGood2 = ReplayText(2, 0,
                                      "screen 540 960 96\n"
                                      "clock-start 18.497765738666669 18.49776574969 0.0177661627531\n",
                                      "set mouse-as-touch on\n"
                                      "0 wait UI/Menu_Ingame/Shield/Content/ShieldButton\n"
                                      "30 mouse down 0 270 480\n"
                                      "frames\n"
                                      "0 0.016754686000000001\n"
                                      "2 0.018267516000000001\n"
                                      "3 0.018267516000000001 0.0113322306\n"
                                      "9 0.02\n");

TEST(Replay, VersionTwoKeepsTheScreenAndTheClock) {
    Replay r;
    std::string error;
    ASSERT_TRUE(Replay::Parse(kGood2, "two.replay", r, error)) << error;
    ASSERT_TRUE(r.screen && r.clock);
    EXPECT_EQ(*r.screen, (ReplayScreen{540, 960, 96}));
    EXPECT_EQ(r.clock->startUnscaled, 18.497765738666669);
    // The input stops before the "frames" line; the frame times go to the clock and are not passed
    // on as input.
    EXPECT_EQ(r.input, "set mouse-as-touch on\n0 wait UI/Menu_Ingame/Shield/Content/ShieldButton\n30 mouse down 0 270 480\n");
    // What the clock should answer for one frame. A frame line's seconds hold until the next line,
    // so frame 1 repeats frame 0's and frame 100 still uses frame 9's 0.02. A step belongs to its
    // own frame alone: frame 3 has one and frame 4 has none.
    struct Row {
        std::int64_t frame;
        std::optional<double> seconds;
        std::optional<float> step;
    };
    const Row rows[] = {
        {0, 0.016754686000000001, {}}, {1, 0.016754686000000001, {}}, {2, 0.018267516000000001, {}},
        {3, 0.018267516000000001, 0.0113322306f}, {4, 0.018267516000000001, {}}, {100, 0.02, {}},
    };
    for (const Row& row : rows) {
        // Compared exactly, without tolerance, as the stored times must come back as the same
        // numbers.
        EXPECT_EQ(r.clock->SecondsAt(row.frame), row.seconds) << "frame " << row.frame;
        EXPECT_EQ(r.clock->StepAt(row.frame), row.step) << "frame " << row.frame;
    }
    Replay again;
    ASSERT_TRUE(Replay::Parse(r.Format(), "again.replay", again, error)) << error;
    EXPECT_EQ(again.clock, r.clock);
    EXPECT_EQ(again.screen, r.screen);
    EXPECT_EQ(again.input, r.input);

    // A version 1 file has neither, and is still read.
    Replay old;
    ASSERT_TRUE(Replay::Parse(kGood, "one.replay", old, error)) << error;
    EXPECT_EQ(old.version, 1);
    // Both stay empty rather than filled with defaults, so a reader can tell that nothing was
    // recorded.
    EXPECT_FALSE(old.screen || old.clock);
}

TEST(Replay, DamagedVersionTwoFilesNameTheirLine) {
    ExpectEachRefused({
        {"no screen", Replaced(kGood2, "screen 540 960 96\n", ""), "x.replay:12:", "screen"},
        {"bad screen", Replaced(kGood2, "screen 540 960 96", "screen 540 tall 96"), "x.replay:6:", "screen"},
        {"bad clock start", Replaced(kGood2, "0.0177661627531", "soon"), "x.replay:7:", "clock start"},
        {"screen in version 1", Replaced(kGood, "tempo 1\n", "tempo 1\nscreen 540 960 96\n"), "x.replay:5:", "screen"},
        {"no frames line", Replaced(kGood2, "frames\n0 0.016754686000000001\n", ""), "x.replay:", "cut short"},
        {"frames going back", Replaced(kGood2, "9 0.02", "1 0.02"), "x.replay:21:", "do not go up"},
        {"seconds no time", Replaced(kGood2, "9 0.02", "9 -0.02"), "x.replay:21:", "seconds"},
        {"step no time", Replaced(kGood2, "0.0113322306", "fast"), "x.replay:20:", "step"},
        {"extra word", Replaced(kGood2, "9 0.02", "9 0.02 0.01 7"), "x.replay:21:", "frame line"},
    });
}

TEST(Replay, MissingFileIsNamed) {
    Replay r;
    std::string error;
    EXPECT_FALSE(Replay::Load("/nonexistent/run.replay", r, error));
    EXPECT_NE(error.find("/nonexistent/run.replay"), std::string::npos) << error;
}

// Completion outranks the rest: 0.6 with nothing collected beats 0.5 with 9 diamonds and 3 crowns.
// The other cases each differ in one field, with everything else equal.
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
        // The order is strict: a result does not beat its equal, so a tie replaces nothing.
        EXPECT_FALSE(c.better.BetterThan(c.better)) << c.name;
    }
}

} // namespace
