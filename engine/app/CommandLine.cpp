/*
 * Turns program arguments into AppOptions by way of a table of options. ParseCommandLine finds the
 * row for each argument, ReadValue checks and converts its text by the row's kind, and the row's
 * own function stores the result. UsageText builds the help from the same kind of table, so
 * parsing and help agree when given the same one. ResolveDataFolder fills in the data folder if
 * the options name none. Bad input comes back as an error text, empty on success; only
 * EngineOption throws.
 */
#include "engine/app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {

using K = OptionKind;

// Help lines go on below the option names from this column.
#define HELP_INDENT "                            "

// Each row holds the name, the kind of value, the value's name in the help, the help text and the
// function that stores the value. Rows appear in the help in this order.
const OptionTable kEngineOptions = {
    {"--headless", K::flag, "", "run with no window and no sound device",
     [](AppOptions& o, const OptionValue&) { o.headless = true; }},
    {"--frames", K::count, "N", "stop after N frames", [](AppOptions& o, const OptionValue& v) { o.frames = v.whole; }},
    {"--until", K::text, "EVENT", "stop after the first traced event or name EVENT",
     [](AppOptions& o, const OptionValue& v) { o.until = v.text; }},
    {"--data-dir", K::text, "DIR", "folder of the saved data (default under $XDG_DATA_HOME, else ~/.local/share)",
     [](AppOptions& o, const OptionValue& v) { o.dataDir = v.text; }},
    {"--trace", K::flag, "", "print every trace event as one JSON line",
     [](AppOptions& o, const OptionValue&) { o.trace = true; }},
    {"--script", K::text, "FILE", "play the touch input of FILE",
     [](AppOptions& o, const OptionValue& v) { o.scriptFile = v.text; }},
    {"--record", K::text, "FILE", "record the input of this run to FILE",
     [](AppOptions& o, const OptionValue& v) { o.recordFile = v.text; }},
    {"--simulate-frame-ms", K::positiveNumber, "MS", "headless frame time in milliseconds (default 16.667)",
     [](AppOptions& o, const OptionValue& v) { o.simulateFrameMs = v.number; }},
    {"--screenshot", K::text, "FILE", "write a picture of the last frame to FILE",
     [](AppOptions& o, const OptionValue& v) { o.screenshotFile = v.text; }},
    {"--screenshot-at", K::framesAndFolder, "FRAMES DIR",
     "write a picture after each listed frame (a comma list)\n" HELP_INDENT "to DIR/frame-NNNNNN.png",
     [](AppOptions& o, const OptionValue& v) {
         o.screenshotFrames = v.frames;
         o.screenshotDir = v.text;
     }},
    {"--dump-ui", K::flag, "", "print the visible UI (paths, rectangles, texts) as JSON at the end",
     [](AppOptions& o, const OptionValue&) { o.dumpUi = true; }},
    {"--fps", K::positiveInt, "N", "timing checks: a window keeps to N frames per second, whatever the setting",
     [](AppOptions& o, const OptionValue& v) { o.fps = static_cast<int>(v.whole); }},
    {"--hitch-every", K::positiveNumber, "S", "timing checks: a window stalls one frame for 100 ms every S seconds",
     [](AppOptions& o, const OptionValue& v) { o.hitchEverySeconds = v.number; }},
    {"--without", K::text, "PATHS",
     "debug: keep the scene objects at these paths (a comma list,\n" HELP_INDENT "\"Root/Child\") switched off",
     [](AppOptions& o, const OptionValue& v) {
         const std::string& t = v.text;
         std::size_t start = 0;
         // Empty items are skipped, so "A,,B" adds A and B. After the last item `comma` equals the
         // size, so `start` goes one past it and the loop ends. Paths are appended, so a repeated
         // option adds to the earlier ones.
         while (start <= t.size()) {
             const std::size_t comma = std::min(t.find(',', start), t.size());
             if (comma > start) o.without.push_back(t.substr(start, comma - start));
             start = comma + 1;
         }
     }},
    {"--help", K::flag, "", "print this text and exit", [](AppOptions& o, const OptionValue&) { o.help = true; }},
};

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Out of range is kept apart from bad so that ReadValue can word the two differently.
enum class Whole { ok, bad, outOfRange };

Whole ParseWhole(const std::string& v, std::int64_t& out) {
    const char* end = v.data() + v.size();
    auto r = std::from_chars(v.data(), end, out);
    // This test comes first because from_chars consumes all the digits even when they overflow. A
    // huge number with a letter after it is therefore bad, and only a pure number is reported as
    // out of range.
    if (r.ptr != end || v.empty()) return Whole::bad;
    if (r.ec == std::errc::result_out_of_range) return Whole::outOfRange;
    return r.ec == std::errc() ? Whole::ok : Whole::bad;
}

// The whole text must be used, so "1.5x" fails while "1e3" gives 1000. from_chars also reads "inf"
// and "nan", which the finite check turns away.
bool ParseNumber(const std::string& v, double& out) {
    const char* end = v.data() + v.size();
    auto r = std::from_chars(v.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// Only picks the wording of an error. "-1.5" is no whole number, but ReadValue can then say it is
// negative, which is more useful to the user.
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
        // An empty item fails here too, so "10," and an empty text are errors. An empty result
        // therefore always means failure, which ReadValue relies on.
        if (ParseWhole(item, n) != Whole::ok || n < 1) {
            error = Quoted(item) + " is not a frame number (1 or more)";
            return {};
        }
        frames.push_back(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Sorting comes first because std::unique drops only neighbouring repeats: "30,10,10" becomes
    // 10, 30.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

// A name is 1 to 24 letters from a to z, with no digits, capitals or dashes, so it cannot be
// mistaken for a number.
bool IsName(const std::string& value) {
    return !value.empty() && value.size() <= 24 &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The option's value from `value` (and, for framesAndFolder, the next argument); an error text
// when it is bad.
std::string ReadValue(const Option& spec, const std::string& value, const std::vector<std::string>& args, std::size_t& i,
                      OptionValue& out) {
    const std::string bad = "option " + Quoted(spec.name) + ": " + Quoted(value);
    switch (spec.kind) {
    case K::numberOrName:
        // Text that is not a name falls through to the number checks, whose error then covers both
        // forms.
        if (IsName(value)) {
            out.text = value;
            return {};
        }
        [[fallthrough]];
    case K::count:
    case K::positiveInt: {
        std::int64_t n = 0;
        const Whole w = ParseWhole(value, n);
        if (w != Whole::ok)
            return bad + (w == Whole::outOfRange    ? " is out of range"
                          : LooksNegative(value)    ? " is negative"
                          : spec.kind != K::numberOrName ? " is not a whole number"
                          : spec.neitherText.empty() ? " is neither a number nor a lower-case name"
                                                     : spec.neitherText);
        if (n < 0) return bad + " is negative";
        // These kinds must fit an int, as --fps casts the value to one. A count skips this test,
        // so 0 and values beyond int are accepted for it.
        if ((spec.kind == K::positiveInt || spec.kind == K::numberOrName) &&
            (n == 0 || n > std::numeric_limits<int>::max()))
            return bad + " is out of range (1 or more)";
        out.whole = n;
        return {};
    }
    case K::positiveNumber:
    case K::fraction: {
        double x = 0;
        if (!ParseNumber(value, x)) return bad + " is not a number";
        if (spec.kind == K::positiveNumber && !(x > 0)) return bad + " must be more than 0";
        if (spec.kind == K::fraction && (x < 0 || x > 1)) return bad + " must be from 0 to 1";
        out.number = x;
        return {};
    }
    case K::text:
        if (value.empty()) return "option " + Quoted(spec.name) + " needs a value (" + spec.valueName + ")";
        out.text = value;
        return {};
    case K::framesAndFolder: {
        std::string why;
        out.frames = ParseFrameList(value, why);
        if (out.frames.empty()) return "option " + Quoted(spec.name) + ": " + why;
        // The folder is a separate argument even when the frames were joined with '=', as in
        // "--screenshot-at=10,20 shots".
        if (i + 1 >= args.size() || args[i + 1].starts_with("--") || args[i + 1].empty())
            return "option " + Quoted(spec.name) + " needs a folder after the frames (" + spec.valueName + ")";
        // Advances the caller's index, or ParseCommandLine would read the folder as the next
        // argument.
        out.text = args[++i];
        return {};
    }
    case K::flag:
        break;
    }
    return {};
}

} // namespace

const OptionTable& EngineOptions() { return kEngineOptions; }

// Throws for an unknown name instead of returning a fallback. The reference points into the
// constant table, so it stays valid while the program runs.
const Option& EngineOption(std::string_view name) {
    for (const Option& o : kEngineOptions)
        if (o.name == name) return o;
    throw std::out_of_range("the engine has no option " + Quoted(name));
}

// Applies options from left to right, so for those that simply assign, a repeat replaces the
// earlier value. The first error stops parsing, and `options` is filled in only at the very end,
// so a caller never gets half-read options.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const OptionTable& table,
                                   const std::function<std::string(const AppOptions&)>& check) {
    ParsedCommandLine result;
    AppOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string_view name = arg;
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so "--until=a=b" gives the value "a=b". Arguments that do
        // not start with "--" are left whole.
        if (auto eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
            // The value is copied before the next line shortens `name` and cuts it off.
            inlineValue = std::string(name.substr(eq + 1));
            name = name.substr(0, eq);
        }
        const Option* spec = nullptr;
        // The search does not stop at a match, so the last of two rows with the same name wins.
        for (const auto& s : table)
            if (name == s.name) spec = &s;
        if (!spec) {
            result.error = name.starts_with("-") ? "unknown option " + Quoted(name) : "unexpected argument " + Quoted(arg);
            return result;
        }
        OptionValue value;
        if (spec->kind == K::flag) {
            if (inlineValue) {
                result.error = "option " + Quoted(spec->name) + " takes no value";
                return result;
            }
        } else {
            std::string text;
            if (inlineValue) {
                // The joined form takes any text, even one starting with "--", which the separate
                // form below treats as a missing value. A single dash passes there, so "--frames
                // -5" reaches ReadValue and is reported as negative.
                text = *inlineValue;
            } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
                text = args[++i];
            } else {
                result.error = "option " + Quoted(spec->name) + " needs a value (" + spec->valueName + ")";
                return result;
            }
            if (std::string error = ReadValue(*spec, text, args, i, value); !error.empty()) {
                result.error = std::move(error);
                return result;
            }
        }
        if (spec->apply) spec->apply(o, value);
    }
    // Runs after all the options are stored, so a rule across options does not depend on the order
    // they were typed in.
    if (check) {
        if (std::string error = check(o); !error.empty()) {
            result.error = std::move(error);
            return result;
        }
    }
    result.options = o;
    return result;
}

// Builds a wrapped synopsis, then one help entry per option, then the note if there is one.
std::string UsageText(std::string_view program, const OptionTable& table, std::string_view note) {
    std::string s = "usage: " + std::string(program);
    // Later lines of the synopsis start below the first option.
    const std::size_t indent = s.size();
    std::size_t lineStart = 0;
    for (const auto& o : table) {
        std::string item = "[" + o.name;
        if (o.kind != K::flag) item += " " + o.valueName;
        item += ']';
        // The 1 is the space before the item. A line that would pass 78 columns breaks first, so
        // an item is never split.
        if (s.size() - lineStart + 1 + item.size() > 78) {
            s += "\n" + std::string(indent, ' ');
            // The text now ends in the indent, so going back by that much gives the index of the
            // new line's first character.
            lineStart = s.size() - indent;
        }
        s += ' ' + item;
    }
    s += "\n\n";
    for (const auto& o : table) {
        std::string left = "  " + o.name;
        if (o.kind != K::flag) left += " " + o.valueName;
        // Help texts start at column 28, in line with HELP_INDENT. A left part already that wide,
        // such as "  --screenshot-at FRAMES DIR" with exactly 28 characters, gets a single space
        // instead.
        if (left.size() < 28) left.resize(28, ' ');
        else left += ' ';
        s += left + o.help + "\n";
    }
    if (!note.empty()) s += "\n" + std::string(note);
    return s;
}

// Only works out the path and creates nothing. A folder given on the command line wins, then
// XDG_DATA_HOME, then HOME: with HOME=/home/user and the folder "app" the result is
// /home/user/.local/share/app.
std::string ResolveDataFolder(AppOptions& o, std::string_view folder, const EnvLookup& env) {
    namespace fs = std::filesystem;
    if (!o.dataDir.empty()) return {};
    // With no lookup function both variables count as unset.
    const char* xdg = env ? env("XDG_DATA_HOME") : nullptr;
    const char* home = env ? env("HOME") : nullptr;
    // An empty or relative XDG_DATA_HOME is passed over in favour of HOME; a relative one would
    // make the folder depend on where the program was started.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        o.dataDir = (fs::path(xdg) / folder).string();
    } else if (home && *home) {
        o.dataDir = (fs::path(home) / ".local" / "share" / folder).string();
    } else {
        return "no data folder: HOME and XDG_DATA_HOME are unset; pass --data-dir DIR";
    }
    return {};
}

} // namespace engine
