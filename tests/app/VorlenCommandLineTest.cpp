/*
 * Runs argument lists through the engine's parser with the game's own options plugged in, and
 * checks that the outcome is either the exact option values or the exact error text. Two tables
 * feed the parameterised suites, and a small wrapper gathers the engine's and the game's values
 * into one comparable struct. Further tests check the usage text, the default folders for a
 * made-up environment, and thousands of random argument lists. In the folder tests the data folder
 * is resolved before the game's folders, because the default cloud folder is placed beside it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/VorlenApp.h"
#include "engine/app/CommandLine.h"

using engine::AppOptions;

namespace {

// The engine's values and the game's, as the game's command line fills them.
struct Options {
    AppOptions app;
    GameOptions game;
    // Compares both halves whole, so a row also fails when parsing changes an option that the row
    // does not mention.
    bool operator==(const Options&) const = default;
};

// Exactly one side is expected to be filled: options with an empty error, or an error without
// options.
struct Parsed {
    std::optional<Options> options; // empty when the line is bad
    std::string error;
};

// The game's values arrive in the local `game` as a side effect of engine::ParseCommandLine,
// through the description VorlenApp built around it. So `game` has to outlive `app`, and is read
// only after the parse. Being local, it starts from defaults on each call and carries nothing over
// from the list before.
Parsed ParseCommandLine(const std::vector<std::string>& args) {
    GameOptions game;
    const engine::AppDescription app = VorlenApp(game);
    const engine::ParsedCommandLine r = engine::ParseCommandLine(args, app.options, app.checkCommandLine);
    Parsed p;
    p.error = r.error;
    // After a bad line `game` may be partly filled; it is copied out only when the engine returned
    // options.
    if (r.options) p.options = Options{*r.options, game};
    return p;
}

// Starts from the defaults, so a table row spells out only what its arguments change. The
// parameter is a plain function pointer, which a lambda converts to only if it captures nothing.
Options With(void (*f)(Options&)) {
    Options o;
    f(o);
    return o;
}

struct GoodCase {
    std::vector<std::string> args;
    Options expected;
};

// Rows worth knowing before changing the parser: `--frames=0` sets a zero, which differs from
// leaving frames unset. `--level test` gives level 0 plus the name. `--replay` switches headless
// on and fills scratchDataFor without being asked. `--without` adds up over repeats and skips
// empty parts, so "A/B,,C" and then "D" give three entries, whereas a repeated `--frames` replaces
// the earlier value.
const GoodCase kGood[] = {
    {{}, {}},
    {{"--headless", "--frames", "30"}, With([](Options& o) { o.app.headless = true; o.app.frames = 30; })},
    {{"--frames=0"}, With([](Options& o) { o.app.frames = 0; })},
    {{"--until", "MENU_MAINMENU", "--trace"}, With([](Options& o) { o.app.until = "MENU_MAINMENU"; o.app.trace = true; })},
    {{"--data-dir", "/tmp/d", "--cloud-dir=/tmp/c"}, With([](Options& o) { o.app.dataDir = "/tmp/d"; o.game.cloudDir = "/tmp/c"; })},
    {{"--share-dir", "/tmp/pics"}, With([](Options& o) { o.game.shareDir = "/tmp/pics"; })},
    {{"--script", "in.txt", "--record", "out.txt"}, With([](Options& o) { o.app.scriptFile = "in.txt"; o.app.recordFile = "out.txt"; })},
    {{"--simulate-frame-ms", "33.5"}, With([](Options& o) { o.app.simulateFrameMs = 33.5; })},
    {{"--autoplay", "--level", "3"}, With([](Options& o) { o.game.autoplay = true; o.game.level = 3; })},
    {{"--level", "test"}, With([](Options& o) { o.game.level = 0; o.game.levelName = "test"; })},
    {{"--screenshot", "s.png", "--dump-prefs", "--help"},
     With([](Options& o) { o.app.screenshotFile = "s.png"; o.game.dumpPrefs = true; o.app.help = true; })},
    // Frames come sorted and once each, whatever order they were listed in.
    {{"--screenshot-at", "300,10,10", "shots"},
     With([](Options& o) { o.app.screenshotFrames = {10, 300}; o.app.screenshotDir = "shots"; })},
    {{"--screenshot-at=5", "/tmp/s", "--headless"},
     With([](Options& o) { o.app.screenshotFrames = {5}; o.app.screenshotDir = "/tmp/s"; o.app.headless = true; })},
    {{"--autoplay", "--skill", "0.5", "--seed", "7"}, With([](Options& o) { o.game.autoplay = true; o.game.skill = 0.5; o.game.seed = 7; })},
    {{"--skill=0", "--autoplay"}, With([](Options& o) { o.game.autoplay = true; o.game.skill = 0.0; })},
    // The last of a repeated option wins.
    {{"--frames", "5", "--frames", "7"}, With([](Options& o) { o.app.frames = 7; })},
    // A replay always plays headless.
    {{"--replay", "run.replay", "--data-dir", "/tmp/d"},
     With([](Options& o) { o.game.replayFile = "run.replay"; o.app.headless = true; o.app.scratchDataFor = "--replay"; o.app.dataDir = "/tmp/d"; })},
    {{"--without", "A/B,,C", "--without=D"}, With([](Options& o) { o.app.without = {"A/B", "C", "D"}; })},
    {{"--level", "2", "--practice-tempo", "75", "--practice-from=3"},
     With([](Options& o) { o.game.level = 2; o.game.practiceTempo = 75; o.game.practiceFrom = 3; })},
    {{"--autoplay", "--level", "1", "--practice-from", "0"},
     With([](Options& o) { o.game.autoplay = true; o.game.level = 1; o.game.practiceFrom = 0; })},
};

// The error is the full message, so rewording one in the parser means changing its row here.
struct BadCase {
    std::vector<std::string> args;
    std::string error;
};

// Some rows differ by little. After `--frames`, "--headless" counts as a missing value, but "-3"
// is taken as the value and refused as negative. Level 3000000000 would fit 64 bits but lies above
// the 32-bit signed maximum of 2147483647, and is reported as out of range. An empty part in a
// `--screenshot-at` list is an error, although `--without` skips one.
const BadCase kBad[] = {
    {{"--bogus"}, "unknown option '--bogus'"},
    {{"--screenshot-at", "10,20"}, "option '--screenshot-at' needs a folder after the frames (FRAMES DIR)"},
    {{"--screenshot-at", "10", "--headless"}, "option '--screenshot-at' needs a folder after the frames (FRAMES DIR)"},
    {{"--screenshot-at", "10,,20", "d"}, "option '--screenshot-at': '' is not a frame number (1 or more)"},
    {{"--screenshot-at", "0", "d"}, "option '--screenshot-at': '0' is not a frame number (1 or more)"},
    {{"--screenshot-at", "3,x", "d"}, "option '--screenshot-at': 'x' is not a frame number (1 or more)"},
    {{"--headless", "-x"}, "unknown option '-x'"},
    {{"--bogus=1"}, "unknown option '--bogus'"},
    {{"level1"}, "unexpected argument 'level1'"},
    {{"--frames"}, "option '--frames' needs a value (N)"},
    {{"--frames", "--headless"}, "option '--frames' needs a value (N)"},
    {{"--frames", "abc"}, "option '--frames': 'abc' is not a whole number"},
    {{"--frames", "12x"}, "option '--frames': '12x' is not a whole number"},
    {{"--frames", "-3"}, "option '--frames': '-3' is negative"},
    {{"--frames", "1.5"}, "option '--frames': '1.5' is not a whole number"},
    {{"--frames", "99999999999999999999"}, "option '--frames': '99999999999999999999' is out of range"},
    {{"--level", "0"}, "option '--level': '0' is out of range (1 or more)"},
    {{"--level", "Test"}, "option '--level': 'Test' is neither a level number nor a lower-case level name"},
    {{"--autoplay", "--level", "test"}, "option '--autoplay' plays the catalogue's levels by number, not 'test'"},
    {{"--level", "-1"}, "option '--level': '-1' is negative"},
    {{"--level", "3000000000"}, "option '--level': '3000000000' is out of range (1 or more)"},
    {{"--simulate-frame-ms", "0"}, "option '--simulate-frame-ms': '0' must be more than 0"},
    {{"--simulate-frame-ms", "-2"}, "option '--simulate-frame-ms': '-2' must be more than 0"},
    {{"--simulate-frame-ms", "nan"}, "option '--simulate-frame-ms': 'nan' is not a number"},
    {{"--simulate-frame-ms", "inf"}, "option '--simulate-frame-ms': 'inf' is not a number"},
    {{"--until"}, "option '--until' needs a value (EVENT)"},
    {{"--data-dir="}, "option '--data-dir' needs a value (DIR)"},
    {{"--headless=yes"}, "option '--headless' takes no value"},
    {{"--autoplay", "--skill", "1.5"}, "option '--skill': '1.5' must be from 0 to 1"},
    {{"--autoplay", "--skill", "-0.1"}, "option '--skill': '-0.1' must be from 0 to 1"},
    {{"--autoplay", "--skill", "half"}, "option '--skill': 'half' is not a number"},
    {{"--skill", "0.5"}, "option '--skill' needs --autoplay"},
    {{"--seed", "3", "--level", "2"}, "option '--seed' needs --autoplay"},
    {{"--replay", "r.replay", "--autoplay"}, "option '--replay' plays the level and input its file names; it takes no '--autoplay'"},
    {{"--level", "2", "--replay", "r.replay"}, "option '--replay' plays the level and input its file names; it takes no '--level'"},
    {{"--replay", "r.replay", "--script", "s.txt"}, "option '--replay' plays the level and input its file names; it takes no '--script'"},
    {{"--level", "1", "--practice-tempo", "60"}, "option '--practice-tempo': '60' is not 50, 75 or 100"},
    {{"--level", "1", "--practice-tempo", "-50"}, "option '--practice-tempo': '-50' is negative"},
    {{"--practice-tempo", "50"}, "option '--practice-tempo' needs --level"},
    {{"--practice-from", "2"}, "option '--practice-from' needs --level"},
    {{"--replay", "r.replay", "--practice-tempo", "50"}, "option '--practice-tempo' does not go with --replay (a replay names its own tempo)"},
    {{"--level", "1", "--practice-from", "x"}, "option '--practice-from': 'x' is not a whole number"},
};

// The fixtures are empty and only carry the row type; GetParam() then returns one row of the
// table.
class GoodArgs : public testing::TestWithParam<GoodCase> {};
class BadArgs : public testing::TestWithParam<BadCase> {};

} // namespace

TEST_P(GoodArgs, ParseToOptions) {
    const auto r = ParseCommandLine(GetParam().args);
    // ASSERT ends the test here, since the next line dereferences the options; the parser's
    // message is printed to show why the row was refused.
    ASSERT_TRUE(r.options.has_value()) << r.error;
    EXPECT_EQ(*r.options, GetParam().expected);
    EXPECT_TRUE(r.error.empty());
}
// Each row becomes a test of its own, named by its index, so a failing row does not hide the
// others. Inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(CommandLine, GoodArgs, testing::ValuesIn(kGood));

TEST_P(BadArgs, GiveTheExactError) {
    const auto r = ParseCommandLine(GetParam().args);
    EXPECT_FALSE(r.options.has_value());
    EXPECT_EQ(r.error, GetParam().error);
}
INSTANTIATE_TEST_SUITE_P(CommandLine, BadArgs, testing::ValuesIn(kBad));

TEST(CommandLine, UsageListsEveryOption) {
    GameOptions game;
    const engine::AppDescription app = VorlenApp(game);
    const std::string u = engine::UsageText(app.program, app.options, app.usageNote);
    // The flags are searched for together with their value names, so renaming a placeholder such
    // as EVENT fails too.
    for (const char* flag : {"--headless", "--frames N", "--until EVENT", "--data-dir DIR", "--cloud-dir DIR", "--trace",
                             "--script FILE", "--record FILE", "--simulate-frame-ms MS", "--autoplay", "--level N|NAME",
                             "--screenshot FILE", "--screenshot-at FRAMES DIR", "--dump-prefs", "--practice-tempo PERCENT",
                             "--practice-from N", "--help"})
        EXPECT_NE(u.find(flag), std::string::npos) << flag;
}

TEST(CommandLine, DefaultFolders) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string dataDir, cloudDir; // given
        std::string wantData, wantCloud, wantError;
    };
    // The default cloud folder is a sibling of the data folder, worked out from the path as given:
    // "/d/save/" leads to "/d/vorlen-cloud" despite the trailing slash, and "save" to
    // "vorlen-cloud". "." has no last part to replace, so it becomes "../vorlen-cloud".
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/x/share"}, {"HOME", "/home/p"}}, "", "", "/x/share/vorlen", "/x/share/vorlen-cloud", ""},
        {{{"HOME", "/home/p"}}, "", "", "/home/p/.local/share/vorlen", "/home/p/.local/share/vorlen-cloud", ""},
        // A relative XDG_DATA_HOME is ignored.
        {{{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/p"}}, "", "", "/home/p/.local/share/vorlen",
         "/home/p/.local/share/vorlen-cloud", ""},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/p"}}, "", "", "/home/p/.local/share/vorlen",
         "/home/p/.local/share/vorlen-cloud", ""},
        {{}, "/d/save/", "", "/d/save/", "/d/vorlen-cloud", ""},
        {{}, "save", "", "save", "vorlen-cloud", ""},
        {{}, ".", "", ".", "../vorlen-cloud", ""},
        {{}, "/d/save", "/c", "/d/save", "/c", ""},
        {{}, "", "", "", "", "no data folder: HOME and XDG_DATA_HOME are unset; pass --data-dir DIR"},
    };
    for (const Case& c : cases) {
        AppOptions o;
        GameOptions g;
        o.dataDir = c.dataDir;
        g.cloudDir = c.cloudDir;
        // Replaces the real environment, so the machine's own HOME cannot affect the result. An
        // unset variable gives nullptr and a set but empty one gives "", which the table tests
        // separately. The pointers stay valid because `c.env` outlives both calls.
        const engine::EnvLookup env = [&](const char* k) -> const char* {
            auto it = c.env.find(k);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const std::string err = engine::ResolveDataFolder(o, "vorlen", env);
        EXPECT_EQ(err, c.wantError) << c.dataDir;
        // Without a data folder there is nothing to place the cloud folder beside, so the row ends
        // with its error.
        if (!c.wantError.empty()) continue;
        ResolveGameFolders(o, g, env);
        EXPECT_EQ(o.dataDir, c.wantData);
        EXPECT_EQ(g.cloudDir, c.wantCloud) << c.dataDir;
    }
}

TEST(CommandLine, DefaultShareFolder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string given, want;
    };
    const Case cases[] = {
        {"pictures folder", {{"XDG_PICTURES_DIR", "/p/Bilder"}, {"HOME", "/home/p"}}, "", "/p/Bilder/Vorlen"},
        {"home only", {{"HOME", "/home/p"}}, "", "/home/p/Pictures/Vorlen"},
        {"relative pictures folder ignored", {{"XDG_PICTURES_DIR", "Bilder"}, {"HOME", "/home/p"}}, "", "/home/p/Pictures/Vorlen"},
        {"given wins", {{"HOME", "/home/p"}}, "/s", "/s"},
        // No home: the data folder is given, sharing has nowhere to go and says so when asked.
        {"no home", {}, "", ""},
    };
    for (const Case& c : cases) {
        AppOptions o;
        GameOptions g;
        // Given in every row, so that ResolveDataFolder succeeds even without HOME and only the
        // share folder varies.
        o.dataDir = "/d";
        g.shareDir = c.given;
        const engine::EnvLookup env = [&](const char* k) -> const char* {
            auto it = c.env.find(k);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const std::string err = engine::ResolveDataFolder(o, "vorlen", env);
        ResolveGameFolders(o, g, env);
        EXPECT_EQ(err, "") << c.name;
        EXPECT_EQ(g.shareDir, c.want) << c.name;
    }
}

TEST(CommandLine, RandomArgumentListsGiveOptionsOrAnError) {
    // Mixes flags, values and near misses. 9223372036854775808 is one more than a signed 64-bit
    // integer holds, 1e-300 is tiny but still above 0, and "\xff\xfe" is not valid UTF-8.
    const char* const vocabulary[] = {"--headless", "--frames", "--until", "--data-dir", "--simulate-frame-ms",
                                      "--level", "--trace", "--frames=", "--level=-2", "--until=", "-", "--",
                                      "=", "12", "-7", "0", "1e9", "nan", "0x10", "abc", "", "\xff\xfe",
                                      "--frames=9223372036854775808", "--simulate-frame-ms=1e-300"};
    // A fixed seed makes every run draw the same lists, so a reported round can be repeated.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 2^32. The first draw is 12345 * 1664525 + 1013904223, which
    // wraps to 87628868; modulo 6 that is 2, so round 0 has two arguments.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 5000; ++round) {
        std::vector<std::string> args;
        const int n = static_cast<int>(next() % 6);
        for (int i = 0; i < n; ++i) args.emplace_back(vocabulary[next() % std::size(vocabulary)]);
        const auto r = ParseCommandLine(args);
        // Holds only when exactly one of the two is present: options without an error, or an error
        // without options.
        EXPECT_NE(r.options.has_value(), !r.error.empty()) << "round " << round;
        if (r.options) {
            if (r.options->app.frames) {
                EXPECT_GE(*r.options->app.frames, 0);
            }
            if (r.options->game.level) {
                // A named level ("abc") is the only level without a number.
                EXPECT_TRUE(*r.options->game.level >= 1 || (*r.options->game.level == 0 && !r.options->game.levelName.empty()));
            }
            // Whatever was accepted must stay above zero, including a value as small as 1e-300.
            if (r.options->app.simulateFrameMs) {
                EXPECT_GT(*r.options->app.simulateFrameMs, 0);
            }
        }
    }
}
