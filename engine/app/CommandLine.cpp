#include "engine/app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>

namespace engine {

namespace {

enum class Kind { flag, count, positiveInt, positiveNumber, fraction, text, framesAndFolder, numberOrName };

struct OptionSpec {
    const char* name;
    Kind kind;
    const char* valueName;
    const char* help;
    void (*apply)(AppOptions&, std::int64_t whole, double number, const std::string& text);
};

const OptionSpec kOptions[] = {
    {"--headless", Kind::flag, "", "run with no window and no sound device",
     [](AppOptions& o, std::int64_t, double, const std::string&) { o.headless = true; }},
    {"--frames", Kind::count, "N", "stop after N frames",
     [](AppOptions& o, std::int64_t n, double, const std::string&) { o.frames = n; }},
    {"--until", Kind::text, "EVENT", "stop after the first traced event or name EVENT",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.until = t; }},
    {"--data-dir", Kind::text, "DIR", "folder of the saved data (default $XDG_DATA_HOME/vorlen,\n"
     "                            else ~/.local/share/vorlen)",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.dataDir = t; }},
    {"--cloud-dir", Kind::text, "DIR", "folder of the shared cloud store (default vorlen-cloud\n"
     "                            beside the data folder)",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.cloudDir = t; }},
    {"--cloud-url", Kind::text, "URL", "keep the cloud store on a server in place of the cloud dir:\n"
     "                            redis://[:PASSWORD@]HOST[:PORT][/DB]?player=ID\n"
     "                            (default $VORLEN_CLOUD_URL)",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.cloudUrl = t; }},
    {"--share-dir", Kind::text, "DIR", "folder of shared pictures and screenshots (default\n"
     "                            $XDG_PICTURES_DIR/Vorlen, else ~/Pictures/Vorlen)",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.shareDir = t; }},
    {"--trace", Kind::flag, "", "print every trace event as one JSON line",
     [](AppOptions& o, std::int64_t, double, const std::string&) { o.trace = true; }},
    {"--script", Kind::text, "FILE", "play the touch input of FILE",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.scriptFile = t; }},
    {"--record", Kind::text, "FILE", "record the input of this run to FILE",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.recordFile = t; }},
    {"--replay", Kind::text, "FILE", "play the kept run FILE headless; exit 0 when it ends as FILE says,\n"
     "                            1 when it ends otherwise, 2 when FILE is not a readable replay",
     [](AppOptions& o, std::int64_t, double, const std::string& t) {
         o.replayFile = t;
         o.headless = true;
     }},
    {"--simulate-frame-ms", Kind::positiveNumber, "MS", "headless frame time in milliseconds (default 16.667)",
     [](AppOptions& o, std::int64_t, double x, const std::string&) { o.simulateFrameMs = x; }},
    {"--autoplay", Kind::flag, "", "let the bot play",
     [](AppOptions& o, std::int64_t, double, const std::string&) { o.autoplay = true; }},
    {"--skill", Kind::fraction, "S", "with --autoplay: the bot plays like a person of skill S from 0 to 1\n"
     "                            (reaction time, timing noise, a limit of moves); 1, the default, is perfect",
     [](AppOptions& o, std::int64_t, double x, const std::string&) { o.skill = x; }},
    {"--seed", Kind::count, "N", "with --autoplay: the seed of the bot's random source (default 0)",
     [](AppOptions& o, std::int64_t n, double, const std::string&) { o.seed = n; }},
    {"--practice-tempo", Kind::count, "PERCENT", "with --level: practise the level at 50, 75 or 100 % of its tempo\n"
     "                            (the music stretched, nothing of the run recorded)",
     [](AppOptions& o, std::int64_t n, double, const std::string&) { o.practiceTempo = static_cast<int>(std::min<std::int64_t>(n, 1000)); }},
    {"--practice-from", Kind::count, "N", "with --level: the practice starts at checkpoint N of the level (0: its start)",
     [](AppOptions& o, std::int64_t n, double, const std::string&) { o.practiceFrom = static_cast<int>(std::min<std::int64_t>(n, 1000)); }},
    {"--level", Kind::numberOrName, "N|NAME", "play level N (1-based), or a named level (\"test\": the test level)",
     [](AppOptions& o, std::int64_t n, double, const std::string& name) {
         o.level = static_cast<int>(n);
         o.levelName = name;
     }},
    {"--screenshot", Kind::text, "FILE", "write a picture of the last frame to FILE",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.screenshotFile = t; }},
    {"--screenshot-at", Kind::framesAndFolder, "FRAMES DIR", "write a picture after each listed frame (a comma list)\n"
     "                            to DIR/frame-NNNNNN.png",
     [](AppOptions& o, std::int64_t, double, const std::string& t) { o.screenshotDir = t; }},
    {"--dump-prefs", Kind::flag, "", "print the saved preferences and exit",
     [](AppOptions& o, std::int64_t, double, const std::string&) { o.dumpPrefs = true; }},
    {"--dump-ui", Kind::flag, "", "print the visible UI (paths, rectangles, texts) as JSON at the end",
     [](AppOptions& o, std::int64_t, double, const std::string&) { o.dumpUi = true; }},
    {"--save-storm", Kind::flag, "", "debug: save progress every frame and print \"saved N\"",
     [](AppOptions& o, std::int64_t, double, const std::string&) { o.saveStorm = true; }},
    {"--fps", Kind::positiveInt, "N", "timing checks: a window keeps to N frames per second, whatever the setting",
     [](AppOptions& o, std::int64_t n, double, const std::string&) { o.fps = static_cast<int>(n); }},
    {"--hitch-every", Kind::positiveNumber, "S", "timing checks: a window stalls one frame for 100 ms every S seconds",
     [](AppOptions& o, std::int64_t, double x, const std::string&) { o.hitchEverySeconds = x; }},
    {"--without", Kind::text, "PATHS", "debug: keep the scene objects at these paths (a comma list,\n"
     "                            \"Root/Child\") switched off",
     [](AppOptions& o, std::int64_t, double, const std::string& t) {
         std::size_t start = 0;
         while (start <= t.size()) {
             const std::size_t comma = std::min(t.find(',', start), t.size());
             if (comma > start) o.without.push_back(t.substr(start, comma - start));
             start = comma + 1;
         }
     }},
    {"--help", Kind::flag, "", "print this text and exit",
     [](AppOptions& o, std::int64_t, double, const std::string&) { o.help = true; }},
};

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

enum class Whole { ok, bad, outOfRange };

Whole ParseWhole(const std::string& v, std::int64_t& out) {
    const char* end = v.data() + v.size();
    auto r = std::from_chars(v.data(), end, out);
    if (r.ptr != end || v.empty()) return Whole::bad;
    if (r.ec == std::errc::result_out_of_range) return Whole::outOfRange;
    return r.ec == std::errc() ? Whole::ok : Whole::bad;
}

bool ParseNumber(const std::string& v, double& out) {
    const char* end = v.data() + v.size();
    auto r = std::from_chars(v.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

bool LooksNegative(const std::string& v) {
    if (v.size() < 2 || v[0] != '-') return false;
    double d;
    return ParseNumber(v.substr(1), d);
}

// "10,20,300" into ascending frames without repeats; empty with the reason in `error` when bad.
std::vector<std::int64_t> ParseFrameList(const std::string& v, std::string& error) {
    std::vector<std::int64_t> frames;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = v.find(',', start);
        const std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::int64_t n = 0;
        if (ParseWhole(item, n) != Whole::ok || n < 1) {
            error = Quoted(item) + " is not a frame number (1 or more)";
            return {};
        }
        frames.push_back(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine result;
    AppOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string_view name = arg;
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = std::string(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        const OptionSpec* spec = nullptr;
        for (const auto& s : kOptions)
            if (name == s.name) spec = &s;
        if (!spec) {
            result.error = name.starts_with("-") ? "unknown option " + Quoted(name)
                                                 : "unexpected argument " + Quoted(arg);
            return result;
        }
        if (spec->kind == Kind::flag) {
            if (inlineValue) {
                result.error = "option " + Quoted(spec->name) + " takes no value";
                return result;
            }
            spec->apply(o, 0, 0, {});
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
            value = args[++i];
        } else {
            result.error = "option " + Quoted(spec->name) + " needs a value (" + spec->valueName + ")";
            return result;
        }
        const std::string bad = "option " + Quoted(spec->name) + ": " + Quoted(value);
        switch (spec->kind) {
        case Kind::numberOrName:
            // A word of lower-case letters names a level; anything else must be a level number.
            if (!value.empty() && value.size() <= 24 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
                spec->apply(o, 0, 0, value);
                break;
            }
            [[fallthrough]];
        case Kind::count:
        case Kind::positiveInt: {
            std::int64_t n = 0;
            const Whole w = ParseWhole(value, n);
            if (w != Whole::ok) {
                result.error = bad + (w == Whole::outOfRange ? " is out of range"
                                      : LooksNegative(value) ? " is negative"
                                      : spec->kind == Kind::numberOrName ? " is neither a level number nor a lower-case level name"
                                                                         : " is not a whole number");
                return result;
            }
            if (n < 0) {
                result.error = bad + " is negative";
                return result;
            }
            if ((spec->kind == Kind::positiveInt || spec->kind == Kind::numberOrName) &&
                (n == 0 || n > std::numeric_limits<int>::max())) {
                result.error = bad + " is out of range (1 or more)";
                return result;
            }
            spec->apply(o, n, 0, {});
            break;
        }
        case Kind::positiveNumber: {
            double x = 0;
            if (!ParseNumber(value, x)) {
                result.error = bad + " is not a number";
                return result;
            }
            if (!(x > 0)) {
                result.error = bad + " must be more than 0";
                return result;
            }
            spec->apply(o, 0, x, {});
            break;
        }
        case Kind::fraction: {
            double x = 0;
            if (!ParseNumber(value, x)) {
                result.error = bad + " is not a number";
                return result;
            }
            if (x < 0 || x > 1) {
                result.error = bad + " must be from 0 to 1";
                return result;
            }
            spec->apply(o, 0, x, {});
            break;
        }
        case Kind::text:
            if (value.empty()) {
                result.error = "option " + Quoted(spec->name) + " needs a value (" + spec->valueName + ")";
                return result;
            }
            spec->apply(o, 0, 0, value);
            break;
        case Kind::framesAndFolder: {
            std::string why;
            o.screenshotFrames = ParseFrameList(value, why);
            if (o.screenshotFrames.empty()) {
                result.error = "option " + Quoted(spec->name) + ": " + why;
                return result;
            }
            if (i + 1 >= args.size() || args[i + 1].starts_with("--") || args[i + 1].empty()) {
                result.error = "option " + Quoted(spec->name) + " needs a folder after the frames (" + spec->valueName + ")";
                return result;
            }
            spec->apply(o, 0, 0, args[++i]);
            break;
        }
        case Kind::flag:
            break;
        }
    }
    if (o.autoplay && !o.levelName.empty()) {
        result.error = "option " + Quoted("--autoplay") + " plays the catalogue's levels by number, not " + Quoted(o.levelName);
        return result;
    }
    if (!o.replayFile.empty() && (o.autoplay || o.level || !o.scriptFile.empty())) {
        result.error = std::string("option '--replay' plays the level and input its file names; it takes no ") +
                       (o.autoplay ? "'--autoplay'" : o.level ? "'--level'" : "'--script'");
        return result;
    }
    if (o.practiceTempo && *o.practiceTempo != 50 && *o.practiceTempo != 75 && *o.practiceTempo != 100) {
        result.error = "option '--practice-tempo': '" + std::to_string(*o.practiceTempo) + "' is not 50, 75 or 100";
        return result;
    }
    if ((o.practiceTempo || o.practiceFrom) && (!o.level || !o.replayFile.empty())) {
        result.error = std::string("option ") + (o.practiceTempo ? "'--practice-tempo'" : "'--practice-from'") +
                       (o.replayFile.empty() ? " needs --level" : " does not go with --replay (a replay names its own tempo)");
        return result;
    }
    if ((o.skill || o.seed) && !o.autoplay) {
        result.error = std::string("option ") + (o.skill ? "'--skill'" : "'--seed'") + " needs --autoplay";
        return result;
    }
    result.options = o;
    return result;
}

std::string UsageText() {
    std::string s = "usage: vorlen";
    std::size_t lineStart = 0;
    for (const auto& o : kOptions) {
        std::string item = std::string("[") + o.name;
        if (o.kind != Kind::flag) item += std::string(" ") + o.valueName;
        item += ']';
        if (s.size() - lineStart + 1 + item.size() > 78) {
            s += "\n             ";
            lineStart = s.size() - 13;
        }
        s += ' ' + item;
    }
    s += "\n\n";
    for (const auto& o : kOptions) {
        std::string left = std::string("  ") + o.name;
        if (o.kind != Kind::flag) left += std::string(" ") + o.valueName;
        if (left.size() < 28) left.resize(28, ' ');
        else left += ' ';
        s += left + o.help + "\n";
    }
    s += "\nWithout options the game opens its window when a display is available and otherwise\n"
         "runs headless with --autoplay --level 1. The last line of every run is one JSON\n"
         "object with the final state; SIGINT or SIGTERM ends a run after its frame.\n";
    return s;
}

std::string ResolveDirectories(AppOptions& o, const EnvLookup& env) {
    namespace fs = std::filesystem;
    if (o.dataDir.empty()) {
        const char* xdg = env ? env("XDG_DATA_HOME") : nullptr;
        const char* home = env ? env("HOME") : nullptr;
        if (xdg && *xdg && fs::path(xdg).is_absolute()) {
            o.dataDir = (fs::path(xdg) / "vorlen").string();
        } else if (home && *home) {
            o.dataDir = (fs::path(home) / ".local" / "share" / "vorlen").string();
        } else {
            return "no data folder: HOME and XDG_DATA_HOME are unset; pass --data-dir DIR";
        }
    }
    if (o.cloudDir.empty())
        o.cloudDir = (fs::path(o.dataDir) / ".." / "vorlen-cloud").lexically_normal().string();
    if (o.cloudUrl.empty())
        if (const char* url = env ? env("VORLEN_CLOUD_URL") : nullptr) o.cloudUrl = url;
    // Without a home the share folder stays empty: sharing then fails with a reason, nothing else does.
    if (o.shareDir.empty()) {
        const char* pictures = env ? env("XDG_PICTURES_DIR") : nullptr;
        const char* home = env ? env("HOME") : nullptr;
        if (pictures && *pictures && fs::path(pictures).is_absolute())
            o.shareDir = (fs::path(pictures) / "Vorlen").string();
        else if (home && *home)
            o.shareDir = (fs::path(home) / "Pictures" / "Vorlen").string();
    }
    return {};
}

} // namespace engine
