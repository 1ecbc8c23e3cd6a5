/*
 * Runs the engine's command-line parser and its usage text with a small option table. The table's
 * callbacks write into a Program they hold by reference, or into the engine's AppOptions, so each
 * case starts with a fresh Program and checks both after parsing. A last callback passed to the
 * parser judges the options together, and the text it returns becomes the error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/app/CommandLine.h"

// The engine's parser with a program's own table (the game's command line is tested in tests/app).
namespace {

struct Program {
    std::string song;
    int times = 0;
};

// The callbacks keep a reference to p, so p must outlive the table and any parse that uses it.
engine::OptionTable Table(Program& p) {
    return {
        engine::EngineOption("--frames"),
        {"--song", engine::OptionKind::numberOrName, "N|NAME", "play song N or NAME",
         [&p](engine::AppOptions&, const engine::OptionValue& v) { p.song = v.text.empty() ? std::to_string(v.whole) : v.text; }},
        {"--twice", engine::OptionKind::flag, "", "play it twice",
         [&p](engine::AppOptions& o, const engine::OptionValue&) {
             p.times = 2;
             o.headless = true;
         }},
    };
}

} // namespace

TEST(EngineCommandLine, ValuesGoWhereTheProgramsTableSays) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string song;
        int times;
        bool headless;
        std::string error;
    };
    const Case cases[] = {
        {"a name", {"--song", "intro"}, "intro", 0, false, ""},
        {"a number", {"--song=3", "--twice"}, "3", 2, true, ""},
        {"neither, told in the engine's words", {"--song", "Intro"}, "", 0, false,
         "option '--song': 'Intro' is neither a number nor a lower-case name"},
        {"an option the table leaves out", {"--headless"}, "", 0, false, "unknown option '--headless'"},
        {"the program's rule", {"--twice", "--frames", "1"}, "", 0, false, "one frame is too short for two"},
    };
    for (const Case& c : cases) {
        Program p;
        const auto r = engine::ParseCommandLine(c.args, Table(p), [&p](const engine::AppOptions& o) {
            // This rule sees values already stored: --twice has set p.times and --frames has set
            // o.frames. An empty string accepts them.
            return p.times == 2 && o.frames == 1 ? std::string("one frame is too short for two") : std::string();
        });
        EXPECT_EQ(r.error, c.error) << c.name;
        // After an error the song, times and headless columns are not compared.
        if (!c.error.empty()) continue;
        ASSERT_TRUE(r.options) << c.name;
        EXPECT_EQ(p.song, c.song) << c.name;
        EXPECT_EQ(p.times, c.times) << c.name;
        EXPECT_EQ(r.options->headless, c.headless) << c.name;
    }
}

TEST(EngineCommandLine, UsageNamesTheProgramAndEndsWithItsNote) {
    Program p;
    const std::string u = engine::UsageText("tune", Table(p), "Plays a tune.\n");
    EXPECT_EQ(u.rfind("usage: tune [--frames N] [--song N|NAME] [--twice]\n\n", 0), 0u) << u;
    EXPECT_NE(u.find("  --song N|NAME             play song N or NAME\n"), std::string::npos) << u;
    // The newline, the note's 13 characters and its closing newline make 15.
    EXPECT_EQ(u.substr(u.size() - 15), "\nPlays a tune.\n");
    // EngineOption looks up the engine's own options; --song belongs to the program's table.
    EXPECT_THROW(engine::EngineOption("--song"), std::out_of_range);
}
