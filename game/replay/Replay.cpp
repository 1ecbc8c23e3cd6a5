/*
 * Turns a recorded run into text and back. Format writes a magic word with the format version, the
 * header lines, the input script and, from version 2, the frame times. Parse reads them in that
 * order through a Lines cursor, handing each header line to its reader in kHeaderFields. It
 * gathers everything in a local Replay and hands it over only after the input script has parsed
 * too, so a failure sets the error and leaves the caller's replay as it was. ReplayClock then
 * answers what a given frame's times were.
 */
#include "game/replay/Replay.h"

#include "engine/input/Screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <iterator>
#include <vector>

#ifndef VORLEN_BUILD
// The name is normally given on the compiler's command line. The fallback must not be empty,
// because Parse refuses a replay with an empty build.
#define VORLEN_BUILD "unknown"
#endif

const char* ReplayBuild() { return VORLEN_BUILD; }

// Compares one criterion at a time, and a later one counts only on a tie. Diamonds and crowns
// count as one sum, so 10 and 2 tie with 9 and 3. Equal results are not better than each other.
bool ReplayResult::BetterThan(const ReplayResult& o) const {
    if (completion != o.completion) return completion > o.completion;
    if (diamonds + crowns != o.diamonds + o.crowns) return diamonds + crowns > o.diamonds + o.crowns;
    if (perfect != o.perfect) return perfect;
    return deaths < o.deaths;
}

std::string ReplayResult::Describe() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "completion %.9g, diamonds %d, crowns %d, perfect %s, deaths %d", completion, diamonds,
                  crowns, perfect ? "yes" : "no", deaths);
    return buf;
}

namespace {

// Nine significant digits: 1.25 stays "1.25", while a double such as 1/3 is rounded to
// 0.333333333.
std::string FormatFloat(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", x);
    return buf;
}

// Doubles and floats are written with the digits that read back as the same value.
std::string Exact(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}
// A float needs nine digits where a double needs 17: 0.1f becomes "0.100000001" here, but would be
// "0.10000000149011612" through the double overload.
std::string Exact(float x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(x));
    return buf;
}

constexpr const char* kMagic = "vorlen-replay";
constexpr const char* kFramesLine = "frames";

// A whole word that is a number from `lo` to `hi`; `out` is left as it is otherwise.
template <class T>
bool ParseNumber(std::string_view v, T lo, T hi, T& out) {
    T x{};
    const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
    // The end pointer must reach the end of the word, so "12x" is refused, as is an empty word.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || x < lo || x > hi) return false;
    if constexpr (std::is_floating_point_v<T>) {
        // "nan" is readable as a number and slips through both range comparisons, which are false
        // for it; only this test stops it.
        if (!std::isfinite(x)) return false;
    }
    out = x;
    return true;
}

// Empty when `v` reads as a number from `lo` to `hi` into `out`, else `what`.
template <class T>
std::string ReadNumber(std::string_view v, T lo, T hi, T& out, const char* what) {
    return ParseNumber(v, lo, hi, out) ? std::string() : std::string(what);
}

// Splits "a b c" at runs of blanks.
std::vector<std::string_view> Words(std::string_view v) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < v.size() && v[j] != ' ' && v[j] != '\t') ++j;
        // Blanks at the end leave j equal to i, and no empty word is added. The words are views
        // into the caller's text and last only as long as it does.
        if (j > i) out.push_back(v.substr(i, j - i));
        i = j;
    }
    return out;
}

// Where one word of a line goes, and the numbers it may be.
template <class T>
struct Bounded {
    T& out;
    T lo, hi;
};

// A value of exactly as many words as `fields`, each a number within its bounds.
template <class... T>
bool ParseNumbers(std::string_view v, Bounded<T>... fields) {
    const auto w = Words(v);
    if (w.size() != sizeof...(T)) return false;
    std::size_t i = 0;
    // The fold runs from left to right, so words and fields pair up in order, and it stops at the
    // first bad word. Fields before that one are already written by then, which is why the header
    // readers parse into a local and assign it only on success.
    return (ParseNumber(w[i++], fields.lo, fields.hi, fields.out) && ...);
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool Skipped(std::string_view line) { return line.empty() || line[0] == '#'; }

// The file's lines one by one, trimmed, each with its file line number.
class Lines {
public:
    // Next counts up before a line is used, hence the start one below firstLine. The text is not
    // copied and must outlive this object.
    Lines(std::string_view text, int firstLine) : text_(text), number_(firstLine - 1) {}
    bool Next(std::string_view& line) {
        if (at_ >= text_.size()) return false;
        start_ = at_;
        // A last line without a newline runs to the end of the text. at_ then lands one past the
        // end, which Next treats as finished and Rest cuts back.
        const std::size_t end = std::min(text_.find('\n', at_), text_.size());
        line = Trimmed(text_.substr(at_, end - at_));
        at_ = end + 1;
        ++number_;
        return true;
    }
    // The file line of the line last read (the one before the first before any is read).
    int number() const { return number_; }
    // The text before the line last read.
    std::string_view Before() const { return text_.substr(0, start_); }
    // The text after the line last read.
    std::string_view Rest() const { return text_.substr(std::min(at_, text_.size())); }

private:
    std::string_view text_;
    std::size_t at_ = 0, start_ = 0;
    int number_;
};

std::string Where(std::string_view fileName, int line, const std::string& what) {
    return std::string(fileName) + ":" + std::to_string(line) + ": " + what;
}

// A header line: its key, the format version from which it is written, whether it may be left
// out (else it must be there once), and the reader of its value, which returns empty on
// success, else what is wrong with it. In the order they are written.
struct HeaderField {
    const char* key;
    int since;
    bool optional;
    std::string (*read)(std::string_view value, Replay& r);
};

// Parse looks keys up here, but Format writes its lines by hand, so a new header line needs a
// change in both. A key whose since is above the file's version is refused as unknown.
const HeaderField kHeaderFields[] = {
    {"build", 1, false,
     [](std::string_view v, Replay& r) {
         if (v.empty()) return std::string("the build is empty");
         r.build = std::string(v);
         return std::string();
     }},
    {"level", 1, false,
     [](std::string_view v, Replay& r) { return ReadNumber(v, 1, 99, r.level, "the level is not a number from 1 to 99"); }},
    {"tempo", 1, false,
     [](std::string_view v, Replay& r) { return ReadNumber(v, 0.25, 2.0, r.tempo, "the tempo is not a number from 0.25 to 2"); }},
    {"audio-offset-ms", 1, false,
     [](std::string_view v, Replay& r) {
         return ReadNumber(v, -1000, 1000, r.audioOffsetMs, "the audio offset is not milliseconds from -1000 to 1000");
     }},
    {"screen", 2, false,
     [](std::string_view v, Replay& r) {
         ReplayScreen sc;
         if (!ParseNumbers(v, Bounded<int>{sc.width, 1, 100000}, Bounded<int>{sc.height, 1, 100000},
                           Bounded<float>{sc.dpi, 1, 10000}))
             return std::string("the screen is not a width, a height and dots per inch");
         r.screen = sc;
         return std::string();
     }},
    {"clock-start", 2, false,
     [](std::string_view v, Replay& r) {
         ReplayClock c;
         if (!ParseNumbers(v, Bounded<double>{c.startUnscaled, 0, 1e9}, Bounded<double>{c.startTime, 0, 1e9},
                           Bounded<double>{c.startRemainder, 0, 10}))
             return std::string("the clock start is not three times in seconds");
         r.clock = std::move(c);
         return std::string();
     }},
    {"completion", 1, false,
     [](std::string_view v, Replay& r) {
         // Read as a double first, as files have always been read.
         double x = 0;
         if (!ParseNumber(v, 0.0, 1.0, x)) return std::string("the completion is not a number from 0 to 1");
         r.result.completion = static_cast<float>(x);
         return std::string();
     }},
    {"diamonds", 1, false,
     [](std::string_view v, Replay& r) { return ReadNumber(v, 0, 100000, r.result.diamonds, "the diamonds are not a count"); }},
    {"crowns", 1, false,
     [](std::string_view v, Replay& r) { return ReadNumber(v, 0, 100000, r.result.crowns, "the crowns are not a count"); }},
    {"perfect", 1, false,
     [](std::string_view v, Replay& r) {
         if (v != "yes" && v != "no") return std::string("perfect is neither yes nor no");
         r.result.perfect = v == "yes";
         return std::string();
     }},
    {"deaths", 1, false,
     [](std::string_view v, Replay& r) {
         return ReadNumber(v, 0, Replay::kMostDeaths, r.result.deaths, "the deaths are not a count");
     }},
    {"practice-from", 1, true,
     [](std::string_view v, Replay& r) {
         return ReadNumber(v, 0, 1000, r.practiceFrom, "practice-from is not a checkpoint number from 0 to 1000");
     }},
};
constexpr std::size_t kHeaderFieldCount = std::size(kHeaderFields);

// The frame lines after "frames"; empty on success, else "<file>:<line>: <what is wrong>".
std::string ParseFrames(Lines& lines, ReplayClock& clock, std::string_view fileName) {
    std::string_view line;
    while (lines.Next(line)) {
        if (Skipped(line)) continue;
        auto bad = [&](const std::string& what) { return Where(fileName, lines.number(), what); };
        const auto w = Words(line);
        ReplayClock::Change c;
        if (w.size() < 2 || w.size() > 3 || !ParseNumber<std::int64_t>(w[0], 0, 100000000, c.frame))
            return bad("a frame line is a frame, its seconds and perhaps the run's step");
        // SecondsAt and StepAt search the list by halves, so frames must rise strictly; a repeated
        // frame is refused too.
        if (!clock.frames.empty() && c.frame <= clock.frames.back().frame) return bad("the frames do not go up");
        if (!ParseNumber(w[1], 0.0, 10.0, c.seconds)) return bad("the frame's seconds are not a time from 0 to 10");
        float step = 0;
        if (w.size() == 3) {
            if (!ParseNumber(w[2], 0.0f, 10.0f, step)) return bad("the run's step is not a time from 0 to 10");
            // step stays empty when the line has no third word, which differs from a written step
            // of 0.
            c.step = step;
        }
        clock.frames.push_back(c);
    }
    return {};
}

} // namespace

std::string Replay::Format() const {
    std::string s = std::string(kMagic) + " " + std::to_string(version) + "\n";
    s += "build " + build + "\n";
    s += "level " + std::to_string(level) + "\n";
    s += "tempo " + FormatFloat(tempo) + "\n";
    s += "audio-offset-ms " + std::to_string(audioOffsetMs) + "\n";
    if (version >= 2) {
        // Without a screen of its own, the run was played on the headless one.
        const ReplayScreen sc = screen.value_or(
            ReplayScreen{engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight, engine::Screen::kDefaultDpi});
        s += "screen " + std::to_string(sc.width) + " " + std::to_string(sc.height) + " " + Exact(sc.dpi) + "\n";
        // Without a clock the default start times are written, as version 2 requires the line.
        const ReplayClock c = clock.value_or(ReplayClock{});
        s += "clock-start " + Exact(c.startUnscaled) + " " + Exact(c.startTime) + " " + Exact(c.startRemainder) + "\n";
    }
    s += "completion " + FormatFloat(result.completion) + "\n";
    s += "diamonds " + std::to_string(result.diamonds) + "\n";
    s += "crowns " + std::to_string(result.crowns) + "\n";
    s += std::string("perfect ") + (result.perfect ? "yes" : "no") + "\n";
    s += "deaths " + std::to_string(result.deaths) + "\n";
    // Parse accepts a header without this line, since the table marks it optional.
    if (practiceFrom > 0) s += "practice-from " + std::to_string(practiceFrom) + "\n";
    s += "input\n";
    s += input;
    // The newline keeps a following "frames" on a line of its own, where Parse looks for it.
    if (!input.empty() && input.back() != '\n') s += '\n';
    if (version >= 2) {
        // Written even when there are no frame times, because Parse takes its absence for a file
        // cut short.
        s += std::string(kFramesLine) + "\n";
        if (clock)
            for (const ReplayClock::Change& f : clock->frames) {
                s += std::to_string(f.frame) + " " + Exact(f.seconds);
                if (f.step) s += " " + Exact(*f.step);
                s += "\n";
            }
    }
    return s;
}

// An entry's seconds hold until the next entry. With entries at frames 0 and 10, frame 7 finds the
// one at 10 as the first beyond it and steps back to the one at 0. A frame before the first entry
// has no answer.
std::optional<double> ReplayClock::SecondsAt(std::int64_t frame) const {
    auto it = std::upper_bound(frames.begin(), frames.end(), frame, [](std::int64_t f, const Change& c) { return f < c.frame; });
    if (it == frames.begin()) return std::nullopt;
    return std::prev(it)->seconds;
}

// Unlike the seconds, a step belongs to its own frame alone: with entries at 0 and 10, frame 7
// gets nothing. An entry written without a step gives nothing either.
std::optional<float> ReplayClock::StepAt(std::int64_t frame) const {
    auto it = std::lower_bound(frames.begin(), frames.end(), frame, [](const Change& c, std::int64_t f) { return c.frame < f; });
    if (it == frames.end() || it->frame != frame) return std::nullopt;
    return it->step;
}

bool Replay::Parse(std::string_view text, std::string_view fileName, Replay& out, std::string& error) {
    Replay r;
    bool seen[kHeaderFieldCount] = {};
    auto fail = [&](int line, const std::string& what) {
        error = Where(fileName, line, what);
        return false;
    };
    bool haveMagic = false, haveInput = false;
    Lines lines(text, 1);
    std::string_view line;
    while (lines.Next(line)) {
        if (Skipped(line)) continue;
        const int lineNo = lines.number();
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view key = line.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? std::string_view() : Trimmed(line.substr(space));
        if (!haveMagic) {
            if (key != kMagic) return fail(lineNo, "not a replay (it does not begin with \"vorlen-replay\")");
            // The wide range lets a number such as 7 through to the next test, so that an
            // unsupported version gets its own message.
            if (!ParseNumber(value, 1, 1000000, r.version)) return fail(lineNo, "the format version is not a number");
            if (r.version < kOldestVersion || r.version > kVersion)
                return fail(lineNo, "format version " + std::to_string(r.version) + " is not known to this build (it reads " +
                                        std::to_string(kOldestVersion) + " to " + std::to_string(kVersion) + ")");
            haveMagic = true;
            continue;
        }
        if (key == "input") {
            if (!value.empty()) return fail(lineNo, "\"input\" takes no value");
            // Required lines depend on the version: a version 1 file is not asked for "screen" or
            // "clock-start".
            for (std::size_t k = 0; k < kHeaderFieldCount; ++k)
                if (!seen[k] && !kHeaderFields[k].optional && kHeaderFields[k].since <= r.version)
                    return fail(lineNo, std::string("the header has no \"") + kHeaderFields[k].key + "\" line");
            haveInput = true;
            r.inputLine = lineNo + 1;
            if (r.version < 2) {
                // In version 1 the input is the rest of the file.
                r.input = std::string(lines.Rest());
                break;
            }
            // The input runs to the "frames" line; the frame times follow it.
            Lines rest(lines.Rest(), lineNo + 1);
            // The first line that reads just "frames" after trimming ends the input, so the input
            // itself cannot contain such a line.
            std::string_view inputLine;
            bool haveFrames = false;
            while (!haveFrames && rest.Next(inputLine)) haveFrames = inputLine == kFramesLine;
            if (!haveFrames) return fail(rest.number(), "the input ends without a \"frames\" line (the file is cut short)");
            r.input = std::string(rest.Before());
            // The clock is set by now: "clock-start" is required from version 2, and its presence
            // was checked at the "input" line. The cursor stands just past "frames", so line
            // numbers in errors still match the file.
            if (std::string why = ParseFrames(rest, *r.clock, fileName); !why.empty()) {
                error = why;
                return false;
            }
            break;
        }
        std::size_t k = 0;
        while (k < kHeaderFieldCount && key != kHeaderFields[k].key) ++k;
        if (k == kHeaderFieldCount || kHeaderFields[k].since > r.version)
            return fail(lineNo, "unknown header line \"" + std::string(key) + "\"");
        if (seen[k]) return fail(lineNo, "a second \"" + std::string(key) + "\" line");
        if (value.empty()) return fail(lineNo, "\"" + std::string(key) + "\" has no value");
        if (std::string why = kHeaderFields[k].read(value, r); !why.empty()) return fail(lineNo, why);
        seen[k] = true;
    }
    if (!haveMagic) return fail(std::max(lines.number(), 1), "the file is empty, not a replay");
    if (!haveInput) return fail(lines.number(), "the header ends without an \"input\" line (the file is cut short)");
    // The input is checked now, so that a damaged line is refused before anything is played.
    engine::InputScript script;
    if (!r.Script(fileName, script, error)) return false;
    out = std::move(r);
    return true;
}

bool Replay::Load(const std::string& path, Replay& out, std::string& error) {
    // Binary mode passes the bytes on as stored; carriage returns at line ends are trimmed later
    // by Lines.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    // An empty file gets this far as empty text, and Parse reports it.
    return Parse(text.str(), path, out, error);
}

bool Replay::Script(std::string_view fileName, engine::InputScript& out, std::string& error) const {
    const std::string text = std::string(static_cast<std::size_t>(std::max(0, inputLine - 1)), '\n') + input;
    return engine::InputScript::Parse(text, fileName, out, error);
}
