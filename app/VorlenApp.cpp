/*
 * Describes the game to the engine: its command-line options, the checks on their combinations,
 * the folders it needs and the actions they start. Everything meets in one GameOptions object,
 * which the option setters fill and the later callbacks read by reference. The values must be
 * parsed before they are checked, and ResolveGameFolders must have filled the gaps before the
 * cloud folder or address is used. Each action pairs a test on those options with the function to
 * run.
 */
#include "app/VorlenApp.h"

#include <algorithm>
#include <filesystem>

#include "game/persistence/DumpPrefs.h"
#include "game/persistence/SaveStorm.h"
#include "game/replay/ReplayAction.h"
#include "game/run/Autoplay.h"
#include "game/ui/PlayLevelAction.h"
#include "platform/storage/RedisCloudStore.h"

namespace {

using engine::AppAction;
using engine::AppOptions;
using engine::OptionValue;
using K = engine::OptionKind;

// Help lines go on below the option names from this column.
#define HELP_INDENT "                            "

// The engine's option with a help text of the game's.
engine::Option Told(const char* name, const char* help) {
    // Changes a copy, so the option keeps the engine's name and handling of its value and differs
    // only in its help text.
    engine::Option o = engine::EngineOption(name);
    o.help = help;
    return o;
}

// The setters keep a reference to g and run when the line is parsed, not while this table is
// built.
engine::OptionTable Options(GameOptions& g) {
    auto E = engine::EngineOption;
    return {
        E("--headless"),
        E("--frames"),
        E("--until"),
        Told("--data-dir", "folder of the saved data (default $XDG_DATA_HOME/vorlen,\n" HELP_INDENT
                           "else ~/.local/share/vorlen)"),
        {"--cloud-dir", K::text, "DIR", "folder of the shared cloud store (default vorlen-cloud\n" HELP_INDENT
                                        "beside the data folder)",
         [&g](AppOptions&, const OptionValue& v) { g.cloudDir = v.text; }},
        {"--cloud-url", K::text, "URL", "keep the cloud store on a server in place of the cloud dir:\n" HELP_INDENT
                                        "redis://[:PASSWORD@]HOST[:PORT][/DB]?player=ID\n" HELP_INDENT
                                        "(default $VORLEN_CLOUD_URL)",
         [&g](AppOptions&, const OptionValue& v) { g.cloudUrl = v.text; }},
        {"--share-dir", K::text, "DIR", "folder of shared pictures and screenshots (default\n" HELP_INDENT
                                        "$XDG_PICTURES_DIR/Vorlen, else ~/Pictures/Vorlen)",
         [&g](AppOptions&, const OptionValue& v) { g.shareDir = v.text; }},
        E("--trace"),
        E("--script"),
        E("--record"),
        // A replay plays headless in a scratch data folder, so that it never counts as one of the player's runs.
        {"--replay", K::text, "FILE", "play the kept run FILE headless; exit 0 when it ends as FILE says,\n" HELP_INDENT
                                      "1 when it ends otherwise, 2 when FILE is not a readable replay",
         [&g](AppOptions& o, const OptionValue& v) {
             // Only the name is kept here; the "--replay" action in VorlenApp plays the file
             // later.
             g.replayFile = v.text;
             o.headless = true;
             o.scratchDataFor = "--replay";
         }},
        E("--simulate-frame-ms"),
        {"--autoplay", K::flag, "", "let the bot play", [&g](AppOptions&, const OptionValue&) { g.autoplay = true; }},
        {"--skill", K::fraction, "S", "with --autoplay: the bot plays like a person of skill S from 0 to 1\n" HELP_INDENT
                                      "(reaction time, timing noise, a limit of moves); 1, the default, is perfect",
         [&g](AppOptions&, const OptionValue& v) { g.skill = v.number; }},
        {"--seed", K::count, "N", "with --autoplay: the seed of the bot's random source (default 0)",
         [&g](AppOptions&, const OptionValue& v) { g.seed = v.whole; }},
        {"--practice-tempo", K::count, "PERCENT", "with --level: practise the level at 50, 75 or 100 % of its tempo\n" HELP_INDENT
                                                  "(the music stretched, nothing of the run recorded)",
         [&g](AppOptions&, const OptionValue& v) { g.practiceTempo = static_cast<int>(std::min<std::int64_t>(v.whole, 1000)); }},
        {"--practice-from", K::count, "N", "with --level: the practice starts at checkpoint N of the level (0: its start)",
         [&g](AppOptions&, const OptionValue& v) { g.practiceFrom = static_cast<int>(std::min<std::int64_t>(v.whole, 1000)); }},
        {"--level", K::numberOrName, "N|NAME", "play level N (1-based), or a named level (\"test\": the test level)",
         [&g](AppOptions&, const OptionValue& v) {
             // Both forms are stored, and CheckCommandLine recognises a named level by a levelName
             // that is not empty.
             g.level = static_cast<int>(v.whole);
             g.levelName = v.text;
         },
         " is neither a level number nor a lower-case level name"},
        E("--screenshot"),
        E("--screenshot-at"),
        {"--dump-prefs", K::flag, "", "print the saved preferences and exit",
         [&g](AppOptions&, const OptionValue&) { g.dumpPrefs = true; }},
        E("--dump-ui"),
        {"--save-storm", K::flag, "", "debug: save progress every frame and print \"saved N\"",
         [&g](AppOptions&, const OptionValue&) { g.saveStorm = true; }},
        E("--fps"),
        E("--hitch-every"),
        E("--without"),
        E("--help"),
    };
}

// Returns the first conflict found, or an empty string when there is none. The order of the tests
// decides which message the player sees.
std::string CheckCommandLine(const GameOptions& g, const AppOptions& app) {
    if (g.autoplay && !g.levelName.empty())
        return "option '--autoplay' plays the catalogue's levels by number, not '" + g.levelName + "'";
    // With several conflicting options only one is named, in the order autoplay, level, script:
    // --replay with both --autoplay and --level 3 complains about '--autoplay'.
    if (!g.replayFile.empty() && (g.autoplay || g.level || !app.scriptFile.empty()))
        return std::string("option '--replay' plays the level and input its file names; it takes no ") +
               (g.autoplay ? "'--autoplay'" : g.level ? "'--level'" : "'--script'");
    // The setter caps the count at 1000 before narrowing it to int, so a huge number can't wrap
    // round to a valid tempo. 4294967346 would narrow to 50; capped, it arrives as 1000 and is
    // refused, with 1000 in the message.
    if (g.practiceTempo && *g.practiceTempo != 50 && *g.practiceTempo != 75 && *g.practiceTempo != 100)
        return "option '--practice-tempo': '" + std::to_string(*g.practiceTempo) + "' is not 50, 75 or 100";
    // A replay combined with --level was already refused above, so a replay that gets here has no
    // level. The message therefore looks at replayFile: --replay FILE --practice-tempo 75 is told
    // that the two don't go together, not that --level is needed.
    if ((g.practiceTempo || g.practiceFrom) && (!g.level || !g.replayFile.empty()))
        return std::string("option ") + (g.practiceTempo ? "'--practice-tempo'" : "'--practice-from'") +
               (g.replayFile.empty() ? " needs --level" : " does not go with --replay (a replay names its own tempo)");
    if ((g.skill || g.seed) && !g.autoplay)
        return std::string("option ") + (g.skill ? "'--skill'" : "'--seed'") + " needs --autoplay";
    return {};
}

} // namespace

engine::AppDescription VorlenApp(GameOptions& g) {
    engine::AppDescription app;
    app.program = "vorlen";
    app.title = "Vorlen";
    app.firstScene = "Splash";
    app.dataFolder = "vorlen";
    app.options = Options(g);
    app.checkCommandLine = [&g](const AppOptions& o) { return CheckCommandLine(g, o); };
    app.usageNote = "Without options the game opens its window when a display is available and otherwise\n"
                    "runs headless with --autoplay --level 1. The last line of every run is one JSON\n"
                    "object with the final state; SIGINT or SIGTERM ends a run after its frame.\n";
    // Each entry holds the option, the stage at which it runs, the test for whether it was asked
    // for, and the function, whose result is an optional exit code. The --level test leaves out
    // autoplay because Autoplay::Run receives the level in g itself; with both options set, only
    // the autoplay entry applies.
    app.actions = {
        {"--dump-prefs", AppAction::When::platformOnly, [&g](const AppOptions&) { return g.dumpPrefs; },
         [](const AppOptions&) -> std::optional<int> { return PrintPrefs(); }},
        {"--replay", AppAction::When::beforeLoop, [&g](const AppOptions&) { return !g.replayFile.empty(); },
         [&g](const AppOptions& o) -> std::optional<int> { return PlayReplay(g.replayFile, o.frames); }},
        {"--autoplay", AppAction::When::beforeLoop, [&g](const AppOptions&) { return g.autoplay; },
         [&g](const AppOptions& o) { return Autoplay::Run(o, g); }},
        {"--level", AppAction::When::beforeLoop, [&g](const AppOptions&) { return g.level && !g.autoplay; },
         [&g](const AppOptions&) { return PlayLevelAction(g); }},
        {"--save-storm", AppAction::When::beforeLoop, [&g](const AppOptions&) { return g.saveStorm; },
         [](const AppOptions&) -> std::optional<int> {
             // Gives no exit code, because this only starts the storm: saving on every frame needs
             // the frame loop to go on.
             StartSaveStorm();
             return std::nullopt;
         }},
    };
    // Sets the same fields as --autoplay --level 1 on the command line, so the autoplay action
    // picks them up.
    app.playWithoutArguments = [&g](AppOptions&) {
        g.autoplay = true;
        g.level = 1;
    };
    // The folders come first because that step may take the cloud address from the environment or
    // clear it. Parsing afterwards reports a malformed $VORLEN_CLOUD_URL just like a malformed
    // --cloud-url, while a scratch run isn't stopped by either. The parsed address is dropped;
    // Install parses the text again.
    app.resolveOptions = [&g](AppOptions& o, const engine::EnvLookup& env) {
        ResolveGameFolders(o, g, env);
        std::string why;
        if (!g.cloudUrl.empty() && !RedisAddress::Parse(g.cloudUrl, &why)) return why;
        return std::string();
    };
    // Reads cloudDir when called, so it has to run after resolveOptions; before that the folder
    // may still be empty.
    app.folders = [&g](const AppOptions&) { return std::vector<engine::AppDescription::Folder>{{"cloud", g.cloudDir}}; };
    return app;
}

// Fills only what is still empty, so an option on the command line wins over the environment and
// the defaults. A null `env` counts as an environment with nothing set.
void ResolveGameFolders(const AppOptions& app, GameOptions& g, const engine::EnvLookup& env) {
    namespace fs = std::filesystem;
    if (!app.scratchDir.empty()) {
        // A scratch run reaches no cloud.
        if (g.cloudDir.empty()) g.cloudDir = app.scratchDir + "/cloud";
    } else {
        // Data folder /home/a/share/vorlen becomes /home/a/share/vorlen/../vorlen-cloud and then
        // /home/a/share/vorlen-cloud. The path is normalised as text alone, so the folder need not
        // exist and symbolic links are not followed.
        if (g.cloudDir.empty()) g.cloudDir = (fs::path(app.dataDir) / ".." / "vorlen-cloud").lexically_normal().string();
        // If the variable is unset or empty the address stays empty, and Install then picks the
        // SQLite store.
        if (g.cloudUrl.empty())
            if (const char* url = env ? env("VORLEN_CLOUD_URL") : nullptr) g.cloudUrl = url;
    }
    // Without a home the share folder stays empty: sharing then fails with a reason, nothing else does.
    if (g.shareDir.empty()) {
        // A relative XDG_PICTURES_DIR is passed over in favour of the home folder, as it would
        // depend on where the game was started: "Pictures" with HOME=/home/a gives
        // /home/a/Pictures/Vorlen.
        const char* pictures = env ? env("XDG_PICTURES_DIR") : nullptr;
        const char* home = env ? env("HOME") : nullptr;
        if (pictures && *pictures && fs::path(pictures).is_absolute())
            g.shareDir = (fs::path(pictures) / "Vorlen").string();
        else if (home && *home)
            g.shareDir = (fs::path(home) / "Pictures" / "Vorlen").string();
    }
    // Drops even an address given with --cloud-url, so Install falls back to the SQLite store in
    // the cloud folder chosen above.
    if (!app.scratchDir.empty()) g.cloudUrl.clear();
}
