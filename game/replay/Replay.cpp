#include "game/replay/Replay.h"

#include "engine/input/Screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef VORLEN_BUILD
#define VORLEN_BUILD "unknown"
#endif

const char* ReplayBuild() { return VORLEN_BUILD; }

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

std::string FormatFloat(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", x);
    return buf;
}

bool ParseInt(std::string_view v, int lo, int hi, int& out) {
    int n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < lo || n > hi) return false;
    out = n;
    return true;
}

bool ParseReal(std::string_view v, double lo, double hi, double& out) {
    double x = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(x) || x < lo || x > hi) return false;
    out = x;
    return true;
}

// The header's keys in the order they are written; each must be there once, but for the
// optional ones, which may be left out.
enum class Key { build, level, tempo, audioOffset, screen, clockStart, completion, diamonds, crowns, perfect, deaths, practiceFrom, count };
constexpr const char* kKeyNames[] = {"build",       "level",      "tempo",    "audio-offset-ms", "screen", "clock-start",
                                     "completion", "diamonds", "crowns", "perfect",         "deaths", "practice-from"};
// The format version from which each key is written.
constexpr int kKeySince[] = {1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1};
constexpr bool kKeyOptional[] = {false, false, false, false, false, false, false, false, false, false, false, true};
constexpr const char* kFramesLine = "frames";

// Splits "a b c" at runs of blanks.
std::vector<std::string_view> Words(std::string_view v) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < v.size() && v[j] != ' ' && v[j] != '\t') ++j;
        if (j > i) out.push_back(v.substr(i, j - i));
        i = j;
    }
    return out;
}

bool ParseFloat(std::string_view v, float lo, float hi, float& out) {
    float x = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), x);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(x) || x < lo || x > hi) return false;
    out = x;
    return true;
}

// Doubles and floats are written with the digits that read back as the same value.
std::string Exact(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}
std::string Exact(float x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(x));
    return buf;
}
constexpr const char* kMagic = "vorlen-replay";

// Reads one header value into `r`; empty on success, else what is wrong with it.
std::string ReadValue(Key key, std::string_view v, Replay& r) {
    double real = 0;
    switch (key) {
    case Key::build:
        if (v.empty()) return "the build is empty";
        r.build = std::string(v);
        return {};
    case Key::level:
        return ParseInt(v, 1, 99, r.level) ? "" : "the level is not a number from 1 to 99";
    case Key::tempo:
        if (!ParseReal(v, 0.25, 2, real)) return "the tempo is not a number from 0.25 to 2";
        r.tempo = real;
        return {};
    case Key::audioOffset:
        return ParseInt(v, -1000, 1000, r.audioOffsetMs) ? "" : "the audio offset is not milliseconds from -1000 to 1000";
    case Key::screen: {
        const auto w = Words(v);
        ReplayScreen sc;
        if (w.size() != 3 || !ParseInt(w[0], 1, 100000, sc.width) || !ParseInt(w[1], 1, 100000, sc.height) ||
            !ParseFloat(w[2], 1, 10000, sc.dpi))
            return "the screen is not a width, a height and dots per inch";
        r.screen = sc;
        return {};
    }
    case Key::clockStart: {
        const auto w = Words(v);
        ReplayClock c;
        if (w.size() != 3 || !ParseReal(w[0], 0, 1e9, c.startUnscaled) || !ParseReal(w[1], 0, 1e9, c.startTime) ||
            !ParseReal(w[2], 0, 10, c.startRemainder))
            return "the clock start is not three times in seconds";
        r.clock = std::move(c);
        return {};
    }
    case Key::completion:
        if (!ParseReal(v, 0, 1, real)) return "the completion is not a number from 0 to 1";
        r.result.completion = static_cast<float>(real);
        return {};
    case Key::diamonds:
        return ParseInt(v, 0, 100000, r.result.diamonds) ? "" : "the diamonds are not a count";
    case Key::crowns:
        return ParseInt(v, 0, 100000, r.result.crowns) ? "" : "the crowns are not a count";
    case Key::perfect:
        if (v != "yes" && v != "no") return "perfect is neither yes nor no";
        r.result.perfect = v == "yes";
        return {};
    case Key::deaths:
        return ParseInt(v, 0, Replay::kMostDeaths, r.result.deaths) ? "" : "the deaths are not a count";
    case Key::practiceFrom:
        return ParseInt(v, 0, 1000, r.practiceFrom) ? "" : "practice-from is not a checkpoint number from 0 to 1000";
    case Key::count:
        break;
    }
    return "unknown key";
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The frame lines after "frames", the first of them on file line `firstLine`; empty on
// success, else "<file>:<line>: <what is wrong>".
std::string ParseFrames(std::string_view text, int firstLine, ReplayClock& clock, std::string_view fileName) {
    int lineNo = firstLine - 1;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        auto bad = [&](const std::string& what) { return std::string(fileName) + ":" + std::to_string(lineNo) + ": " + what; };
        const auto w = Words(line);
        ReplayClock::Change c;
        int frame = 0;
        if (w.size() < 2 || w.size() > 3 || !ParseInt(w[0], 0, 100000000, frame))
            return bad("a frame line is a frame, its seconds and perhaps the run's step");
        c.frame = frame;
        if (!clock.frames.empty() && c.frame <= clock.frames.back().frame) return bad("the frames do not go up");
        if (!ParseReal(w[1], 0, 10, c.seconds)) return bad("the frame's seconds are not a time from 0 to 10");
        float step = 0;
        if (w.size() == 3) {
            if (!ParseFloat(w[2], 0, 10, step)) return bad("the run's step is not a time from 0 to 10");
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
        const ReplayClock c = clock.value_or(ReplayClock{});
        s += "clock-start " + Exact(c.startUnscaled) + " " + Exact(c.startTime) + " " + Exact(c.startRemainder) + "\n";
    }
    s += "completion " + FormatFloat(result.completion) + "\n";
    s += "diamonds " + std::to_string(result.diamonds) + "\n";
    s += "crowns " + std::to_string(result.crowns) + "\n";
    s += std::string("perfect ") + (result.perfect ? "yes" : "no") + "\n";
    s += "deaths " + std::to_string(result.deaths) + "\n";
    if (practiceFrom > 0) s += "practice-from " + std::to_string(practiceFrom) + "\n";
    s += "input\n";
    s += input;
    if (!input.empty() && input.back() != '\n') s += '\n';
    if (version >= 2) {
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

std::optional<double> ReplayClock::SecondsAt(std::int64_t frame) const {
    auto it = std::upper_bound(frames.begin(), frames.end(), frame, [](std::int64_t f, const Change& c) { return f < c.frame; });
    if (it == frames.begin()) return std::nullopt;
    return std::prev(it)->seconds;
}

std::optional<float> ReplayClock::StepAt(std::int64_t frame) const {
    auto it = std::lower_bound(frames.begin(), frames.end(), frame, [](const Change& c, std::int64_t f) { return c.frame < f; });
    if (it == frames.end() || it->frame != frame) return std::nullopt;
    return it->step;
}

bool Replay::Parse(std::string_view text, std::string_view fileName, Replay& out, std::string& error) {
    Replay r;
    bool seen[static_cast<int>(Key::count)] = {};
    int lineNo = 0;
    std::size_t at = 0;
    auto fail = [&](int line, const std::string& what) {
        error = std::string(fileName) + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    bool haveMagic = false, haveInput = false;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view key = line.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? std::string_view() : Trimmed(line.substr(space));
        if (!haveMagic) {
            if (key != kMagic) return fail(lineNo, "not a replay (it does not begin with \"vorlen-replay\")");
            if (!ParseInt(value, 1, 1000000, r.version)) return fail(lineNo, "the format version is not a number");
            if (r.version < kOldestVersion || r.version > kVersion)
                return fail(lineNo, "format version " + std::to_string(r.version) + " is not known to this build (it reads " +
                                        std::to_string(kOldestVersion) + " to " + std::to_string(kVersion) + ")");
            haveMagic = true;
            continue;
        }
        if (key == "input") {
            if (!value.empty()) return fail(lineNo, "\"input\" takes no value");
            for (int k = 0; k < static_cast<int>(Key::count); ++k)
                if (!seen[k] && !kKeyOptional[k] && kKeySince[k] <= r.version)
                    return fail(lineNo, std::string("the header has no \"") + kKeyNames[k] + "\" line");
            haveInput = true;
            r.inputLine = lineNo + 1;
            const std::string_view rest = text.substr(std::min(at, text.size()));
            if (r.version < 2) {
                r.input = std::string(rest);
                break;
            }
            // The input runs to the "frames" line; the frame times follow it.
            std::size_t from = 0;
            int n = lineNo;
            bool haveFrames = false;
            while (from < rest.size()) {
                const std::size_t e = std::min(rest.find('\n', from), rest.size());
                ++n;
                if (Trimmed(rest.substr(from, e - from)) == kFramesLine) {
                    r.input = std::string(rest.substr(0, from));
                    if (std::string why = ParseFrames(rest.substr(std::min(e + 1, rest.size())), n + 1, *r.clock, fileName);
                        !why.empty()) {
                        error = why;
                        return false;
                    }
                    haveFrames = true;
                    break;
                }
                from = e + 1;
            }
            if (!haveFrames) return fail(n, "the input ends without a \"frames\" line (the file is cut short)");
            break;
        }
        int k = 0;
        while (k < static_cast<int>(Key::count) && key != kKeyNames[k]) ++k;
        if (k == static_cast<int>(Key::count) || kKeySince[k] > r.version)
            return fail(lineNo, "unknown header line \"" + std::string(key) + "\"");
        if (seen[k]) return fail(lineNo, "a second \"" + std::string(key) + "\" line");
        if (value.empty()) return fail(lineNo, "\"" + std::string(key) + "\" has no value");
        if (std::string why = ReadValue(static_cast<Key>(k), value, r); !why.empty()) return fail(lineNo, why);
        seen[k] = true;
    }
    if (!haveMagic) return fail(std::max(lineNo, 1), "the file is empty, not a replay");
    if (!haveInput) return fail(lineNo, "the header ends without an \"input\" line (the file is cut short)");
    // The input is checked now, so that a damaged line is refused before anything is played.
    engine::InputScript script;
    if (!r.Script(fileName, script, error)) return false;
    out = std::move(r);
    return true;
}

bool Replay::Load(const std::string& path, Replay& out, std::string& error) {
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
    return Parse(text.str(), path, out, error);
}

bool Replay::Script(std::string_view fileName, engine::InputScript& out, std::string& error) const {
    const std::string text = std::string(static_cast<std::size_t>(std::max(0, inputLine - 1)), '\n') + input;
    return engine::InputScript::Parse(text, fileName, out, error);
}
