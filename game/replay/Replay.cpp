#include "game/replay/Replay.h"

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
// optional ones after kRequired, which may be left out.
enum class Key { build, level, tempo, audioOffset, completion, diamonds, crowns, perfect, deaths, practiceFrom, count };
constexpr int kRequired = static_cast<int>(Key::practiceFrom);
constexpr const char* kKeyNames[] = {"build", "level", "tempo", "audio-offset-ms", "completion",
                                     "diamonds", "crowns", "perfect", "deaths", "practice-from"};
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

} // namespace

std::string Replay::Format() const {
    std::string s = std::string(kMagic) + " " + std::to_string(version) + "\n";
    s += "build " + build + "\n";
    s += "level " + std::to_string(level) + "\n";
    s += "tempo " + FormatFloat(tempo) + "\n";
    s += "audio-offset-ms " + std::to_string(audioOffsetMs) + "\n";
    s += "completion " + FormatFloat(result.completion) + "\n";
    s += "diamonds " + std::to_string(result.diamonds) + "\n";
    s += "crowns " + std::to_string(result.crowns) + "\n";
    s += std::string("perfect ") + (result.perfect ? "yes" : "no") + "\n";
    s += "deaths " + std::to_string(result.deaths) + "\n";
    if (practiceFrom > 0) s += "practice-from " + std::to_string(practiceFrom) + "\n";
    s += "input\n";
    s += input;
    if (!input.empty() && input.back() != '\n') s += '\n';
    return s;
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
            if (r.version != kVersion)
                return fail(lineNo, "format version " + std::to_string(r.version) + " is not known to this build (it reads " +
                                        std::to_string(kVersion) + ")");
            haveMagic = true;
            continue;
        }
        if (key == "input") {
            if (!value.empty()) return fail(lineNo, "\"input\" takes no value");
            for (int k = 0; k < kRequired; ++k)
                if (!seen[k]) return fail(lineNo, std::string("the header has no \"") + kKeyNames[k] + "\" line");
            haveInput = true;
            r.inputLine = lineNo + 1;
            r.input = std::string(text.substr(std::min(at, text.size())));
            break;
        }
        int k = 0;
        while (k < static_cast<int>(Key::count) && key != kKeyNames[k]) ++k;
        if (k == static_cast<int>(Key::count)) return fail(lineNo, "unknown header line \"" + std::string(key) + "\"");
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
