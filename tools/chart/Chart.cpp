/*
 * Turns the text of a level chart into a list of diagnostics and a JSON scene. Parse sends the
 * text through Parser line by line: settings come first, then a track block with one row per tile,
 * whose cells place objects looked up in the kind table. Checks that need the whole chart, such as
 * whether a checkpoint lies before the end portal, wait until the last line is read. BuildScene
 * then walks the filled chart and writes tiles, objects, portal, checkpoints and hints, referring
 * to them by paths made from their names. It does not repeat the checks, so it expects a chart
 * that Parse accepted.
 */
#include "tools/chart/Chart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace chart {

namespace {

// World units per tile, both across and along the track: lane -1 lies at x = -1.5, and the middle
// of tile 2 at z = 2 * 1.5 + 0.75 = 3.75.
constexpr double kTile = 1.5;
constexpr int kMaxLength = 100000;
// The gate's trigger stands this many tiles before it.
constexpr int kGateWake = 4;
// Hidden, shown, hidden for good: a blink the runner sees before the tile goes.
constexpr int kBlinkToggles = 3;
// Tempo at which beat-driven decor clips are authored (half a second a beat).
constexpr double kClipBpm = 120;

// Parameters shared by the kinds that Kind builds. The last member names the component field that
// receives the value; an empty one keeps the value out of the component and leaves it in
// Placement::own.
std::vector<ParamSpec> Base() {
    return {{"tweenInBeatDelay", ParamType::number, {}, "tweenInBeatDelay"},
            {"scaleInWithTween", ParamType::boolean, {}, "scaleInWithTween"},
            {"cullable", ParamType::boolean, {}, "cullable"}};
}

// The shared parameters go first, then the kind's own. The flags keep their defaults here, so
// MakeTable sets them after the push.
KindSpec Kind(std::string name, std::string prefab, std::string component, std::vector<ParamSpec> own = {}) {
    KindSpec k;
    k.name = std::move(name);
    k.prefab = "prefabs/" + prefab;
    k.component = std::move(component);
    k.params = Base();
    for (auto& p : own) k.params.push_back(std::move(p));
    return k;
}

// The flags steer later steps: bindsLevel makes BuildScene write a reference to the root
// component, isFloor makes Cell leave out the plain tile beneath, and spansTrack allows only the
// middle lane and puts the object at x = 0. Some kinds share a component, so code that must tell
// them apart goes by the kind name.
std::vector<KindSpec> MakeTable() {
    std::vector<KindSpec> t;
    t.push_back(Kind("diamond", "LevelObject_Collectable", "LevelObject_Collectable"));
    t.push_back(Kind("crown", "LevelObject_Collectable_Crown", "LevelObject_Collectable"));
    t.push_back(Kind("block", "LevelObject_Animator", "LevelObject_Animator"));
    t.push_back(Kind("spikes", "LevelObject_KillObject", "LevelObject_KillObject"));
    t.push_back(Kind("overhead", "LevelObject_Overhead", "LevelObject_KillObject"));
    t.push_back(Kind("breakable", "LevelObject_Breakable", "LevelObject_Breakable"));
    t.push_back(Kind("cannon", "LevelObject_Cannon", "LevelObject_Cannon"));
    // Has to follow its push_back directly, because back() is whichever kind was added last.
    t.back().bindsLevel = true;
    // "from" has no field because it is not a component value: BuildScene reads it from own and
    // turns the object by 180 degrees for "right".
    t.push_back(Kind("hammer", "LevelObject_Hammer", "LevelObject_Hammer",
                     {{"beatsBetweenHammers", ParamType::integer, {}, "beatsBetweenHammers"},
                      {"hammerAmount", ParamType::integer, {}, "hammerAmount"},
                      {"from", ParamType::choice, {"left", "right"}, ""}}));
    t.back().bindsLevel = true;
    t.push_back(Kind("pendulum", "LevelObject_Pendulum", "LevelObject_Pendulum"));
    t.back().bindsLevel = true;
    // "hideAt" has no field either: Blink converts it into the three timing values listed before
    // it.
    t.push_back(Kind("disappearing", "LevelObject_Disappearing", "LevelObject_Disappearing",
                     {{"timeVisible", ParamType::number, {}, "timeVisible"},
                      {"timeInvisible", ParamType::number, {}, "timeInvisible"},
                      {"toggleIterations", ParamType::integer, {}, "toggleIterations"},
                      {"hideAt", ParamType::number, {}, ""}}));
    t.back().isFloor = true;
    t.push_back(Kind("colorswitch", "LevelObject_ColorSwitcher", "LevelObject_ColorSwitcher",
                     {{"switchColor", ParamType::color, {}, "switchColor"},
                      {"switchBackToDefault", ParamType::boolean, {}, "switchBackToDefault"},
                      {"switchDuration", ParamType::number, {}, "switchDuration"}}));
    t.back().spansTrack = true;
    t.push_back(Kind("rotator", "LevelObject_Rotator", "LevelObject_Rotator",
                     {{"direction", ParamType::choice, {"left", "right"}, "direction"}}));
    t.back().spansTrack = true;
    // Filled in without Kind, so the gate takes only animationType and none of the shared
    // parameters.
    KindSpec gate;
    gate.name = "lasergate";
    gate.prefab = "prefabs/LevelDecore_LaserGate";
    gate.component = "LevelDecore_Animated";
    gate.spansTrack = true;
    gate.isDecor = true;
    gate.beatAnimator = true;
    gate.params = {{"animationType", ParamType::choice, {"leftToRight", "rightToLeft", "middleOut", "endsIn"}, "animationType"}};
    t.push_back(std::move(gate));
    return t;
}

// One line split into words with their 1-based columns; a word that starts with '#' starts a
// comment (a colour value inside a word is no comment).
struct Word {
    // A view into the parsed text, usable only as long as that text lives.
    std::string_view text;
    int column;
};

std::vector<Word> Words(std::string_view line) {
    std::vector<Word> w;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Only a '#' that begins a word gets here, since the inner loop runs over one inside a
        // word: colorswitch(switchColor=#ff0000) stays whole.
        if (c == '#') break;
        // '\r' counts as a blank so that CRLF lines give the same words as LF lines.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        w.push_back({line.substr(i, j - i), static_cast<int>(i) + 1});
        i = j;
    }
    return w;
}

// Accepts the word only if strtod uses up all of it and the result is finite, so 12abc, inf and
// 1e999 fail. On failure out is left as it was.
bool ToNumber(std::string_view s, double& out) {
    if (s.empty() || s.size() > 64) return false;
    const std::string text(s);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a leftover ERANGE
    // would make a good number fail.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    if (text.find_first_of("xXpP") != std::string::npos) return false; // no hex floats
    out = v;
    return true;
}

// The range is tested on the double before the cast, because converting a value that does not fit
// an int is undefined.
bool ToInt(std::string_view s, int& out) {
    double v = 0;
    if (!ToNumber(s, v) || v != std::floor(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    // The spelling counts as well: 3.0 and 1e3 are whole numbers but are refused.
    if (s.find_first_of(".eE") != std::string_view::npos) return false;
    out = static_cast<int>(v);
    return true;
}

// Takes '#' followed by six or eight hex digits.
bool IsColor(std::string_view s) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Collects messages instead of stopping at the first, so one pass can report many mistakes. It
// only borrows the chart and the error list, which must outlive it, and it adds to what they hold,
// which is why Parse clears both beforehand.
class Parser {
public:
    Parser(Chart& c, std::vector<Diagnostic>& e) : chart(c), errors(e) {}

    void Error(int line, int column, std::string message) {
        // Messages after the fiftieth are dropped. The outcome stays the same, as Parse only asks
        // whether the list is empty.
        if (errors.size() < 50) errors.push_back({line, column, std::move(message)});
    }

    // Passes through three states: settings until "track", rows until "end", then only blank or
    // comment lines. No setting can follow "track", so Blink can count on the tempo and lookahead
    // having been read before any cell.
    void Run(std::string_view text) {
        int lineNo = 0;
        std::size_t pos = 0;
        bool inTrack = false, ended = false;
        int trackLine = 0, lastLine = 0, lastLen = 0;
        struct Pending {
            int tile, line, column;
        };
        std::vector<Pending> checkpoints;
        int bpmLine = 0, lengthLine = 0, lengthCol = 0;
        while (pos <= text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos) nl = text.size();
            const std::string_view line = text.substr(pos, nl - pos);
            pos = nl + 1;
            ++lineNo;
            lastLine = lineNo;
            lastLen = static_cast<int>(line.size());
            if (line.find('\0') != std::string_view::npos) {
                Error(lineNo, static_cast<int>(line.find('\0')) + 1, "unexpected NUL byte");
                continue;
            }
            const std::vector<Word> w = Words(line);
            if (w.empty()) continue;
            if (ended) {
                Error(lineNo, w[0].column, "text after \"end\"");
                break;
            }
            if (inTrack) {
                if (w[0].text == "end") {
                    if (w.size() > 1) Error(lineNo, w[1].column, "\"end\" takes no value");
                    ended = true;
                    // The portal goes on the second-last row: 50 rows are tiles 0 to 49, so
                    // endTile is 48.
                    chart.endTile = static_cast<int>(chart.floor.size()) - 2;
                    if (chart.length > 0 && static_cast<int>(chart.floor.size()) != chart.length)
                        Error(lineNo, w[0].column,
                              "the track has " + std::to_string(chart.floor.size()) + " rows but the length is " +
                                  std::to_string(chart.length));
                    if (chart.floor.size() < 3) Error(lineNo, w[0].column, "the track needs at least 3 rows before \"end\"");
                    continue;
                }
                Row(lineNo, w, static_cast<int>(line.size()));
                continue;
            }
            const std::string_view key = w[0].text;
            if (key == "track") {
                if (w.size() > 1) Error(lineNo, w[1].column, "\"track\" takes no value");
                inTrack = true;
                trackLine = lineNo;
                continue;
            }
            // "text" takes a varying number of words, so it must branch off before the rule below
            // that a setting has exactly one value.
            if (key == "text") {
                Text(lineNo, w, static_cast<int>(line.size()));
                continue;
            }
            if (w.size() != 2) {
                // Points just behind the key when the value is missing, and at the first surplus
                // word otherwise.
                Error(lineNo, w.size() < 2 ? w[0].column + static_cast<int>(key.size()) : w[2].column,
                      w.size() < 2 ? "\"" + std::string(key) + "\" needs one value" : "one value expected after \"" + std::string(key) + "\"");
                continue;
            }
            const Word& v = w[1];
            if (key == "bpm") {
                // Set before the value is checked, so a bad tempo is not reported again as
                // missing. The length setting does the same.
                bpmLine = lineNo;
                if (!ToNumber(v.text, chart.bpm)) Error(lineNo, v.column, "tempo is not a number: \"" + std::string(v.text) + "\"");
                else if (chart.bpm <= 0 || chart.bpm > 1000) Error(lineNo, v.column, "tempo must be positive (and at most 1000 beats per minute)");
            } else if (key == "length") {
                lengthLine = lineNo;
                lengthCol = v.column;
                if (!ToInt(v.text, chart.length)) Error(lineNo, v.column, "length is not a whole number: \"" + std::string(v.text) + "\"");
                else if (chart.length <= 0 || chart.length > kMaxLength) {
                    Error(lineNo, v.column, "length must be positive (and at most " + std::to_string(kMaxLength) + " tiles)");
                    // Turns off the later checks against the length, which would otherwise raise
                    // follow-up messages for the track, texts and checkpoints.
                    chart.length = -1;
                }
            } else if (key == "lookahead") {
                if (!ToInt(v.text, chart.lookahead) || chart.lookahead < 1 || chart.lookahead > 64)
                    Error(lineNo, v.column, "lookahead must be a whole number of tiles from 1 to 64");
            } else if (key == "fov") {
                if (!ToNumber(v.text, chart.fov) || chart.fov <= 0 || chart.fov >= 180)
                    Error(lineNo, v.column, "fov must be a number of degrees between 0 and 180");
            } else if (key == "music") {
                // The name becomes part of the clip path under Sound/Music/ in BuildScene, so the
                // check below refuses slashes and dots.
                chart.music = std::string(v.text);
                const bool safe = std::all_of(chart.music.begin(), chart.music.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
                });
                if (!safe) Error(lineNo, v.column, "music must be a song name (letters, digits, '_' and '-')");
            } else if (key == "root") {
                if (v.text != "Level" && v.text != "LevelIntro") Error(lineNo, v.column, "root must be Level or LevelIntro, found \"" + std::string(v.text) + "\"");
                else chart.root = std::string(v.text);
            } else if (key == "inplaceparticles") {
                if (v.text != "true" && v.text != "false") Error(lineNo, v.column, "inplaceparticles needs true or false");
                else chart.inPlaceParticles = v.text == "true";
            } else if (key == "checkpoint") {
                // Only the number itself is checked here. The range depends on endTile, which is
                // known once "end" is read, so the position is kept for a later message.
                int t = 0;
                if (!ToInt(v.text, t)) Error(lineNo, v.column, "checkpoint tile is not a whole number: \"" + std::string(v.text) + "\"");
                else checkpoints.push_back({t, lineNo, v.column});
            } else {
                Error(lineNo, w[0].column, "unknown setting \"" + std::string(key) + "\"");
            }
        }
        if (bpmLine == 0) Error(1, 1, "missing \"bpm\"");
        if (lengthLine == 0) Error(1, 1, "missing \"length\"");
        if (!inTrack) Error(lastLine, lastLen + 1, "missing \"track\"");
        else if (!ended) Error(lastLine, lastLen + 1, "missing \"end\" (the track opened on line " + std::to_string(trackLine) + " is not closed)");
        for (const TutorialLine& t : chart.texts)
            if (chart.length > 0 && (t.tile < 0 || t.tile >= chart.length))
                Error(t.line, t.column, "text on tile " + std::to_string(t.tile) + " is off the track (tiles 0 to " +
                                            std::to_string(chart.length - 1) + ")");
        // Checkpoints stand on the track before the end portal.
        const int limit = chart.endTile >= 0 ? std::min(chart.endTile, chart.length) : chart.length;
        // The list is in file order, so of two checkpoints on one tile the later line gets the
        // message.
        for (const Pending& p : checkpoints) {
            if (chart.length > 0 && (p.tile <= 0 || p.tile >= limit))
                Error(p.line, p.column,
                      "checkpoint on tile " + std::to_string(p.tile) + " is off the track (tiles 1 to " +
                          std::to_string(std::max(1, limit - 1)) + ")");
            else if (std::find(chart.checkpoints.begin(), chart.checkpoints.end(), p.tile) != chart.checkpoints.end())
                Error(p.line, p.column, "a second checkpoint on tile " + std::to_string(p.tile));
            else chart.checkpoints.push_back(p.tile);
        }
        // BuildScene numbers the checkpoints in this order, so sorting makes the index rise along
        // the track however the settings were ordered.
        std::sort(chart.checkpoints.begin(), chart.checkpoints.end());
        for (const Placement& p : chart.objects)
            if (p.kind->beatAnimator && p.tile < kGateWake)
                Error(p.line, p.column,
                      "\"" + p.kind->name + "\" on tile " + std::to_string(p.tile) + " wakes before the run starts: it needs " +
                          std::to_string(kGateWake) + " tiles before it (tile " + std::to_string(kGateWake) + " or later)");
        (void)lengthCol;
    }

    // text TILE TERM [none|left|right|up|down] [countdown]
    void Text(int lineNo, const std::vector<Word>& w, int lineLength) {
        if (w.size() < 3 || w.size() > 5) {
            Error(lineNo, w.size() < 3 ? lineLength + 1 : w[5].column, "expected: text TILE TERM [DIRECTION] [countdown]");
            return;
        }
        TutorialLine t;
        t.line = lineNo;
        t.column = w[1].column;
        // The range is left to the end of Run, because the length setting may come after this
        // line.
        if (!ToInt(w[1].text, t.tile)) return Error(lineNo, w[1].column, "text tile is not a whole number: \"" + std::string(w[1].text) + "\"");
        t.term = std::string(w[2].text);
        const bool safe = std::all_of(t.term.begin(), t.term.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        if (!safe) return Error(lineNo, w[2].column, "a text's term is letters, digits and '_'");
        // A direction counts only as the fourth word, while "countdown" may take either optional
        // place: "text 5 JUMP left countdown" is accepted, "text 5 JUMP countdown left" is not.
        for (std::size_t i = 3; i < w.size(); ++i) {
            const std::string v(w[i].text);
            if (v == "countdown") t.countDown = true;
            else if (i == 3 && (v == "none" || v == "left" || v == "right" || v == "up" || v == "down")) t.direction = v;
            else return Error(lineNo, w[i].column, "expected a direction (none, left, right, up, down) or countdown, found \"" + v + "\"");
        }
        chart.texts.push_back(std::move(t));
    }

    // The index in chart.floor is the tile number, so a faulty row must add an entry too, or the
    // tiles after it would be numbered wrongly. Lanes that are missing count as plain floor.
    void Row(int lineNo, const std::vector<Word>& w, int lineLength) {
        const int tile = static_cast<int>(chart.floor.size());
        if (tile >= kMaxLength) {
            // Reported for the first surplus row only. The empty rows pushed from here on keep the
            // count growing, so the equality does not hold again.
            if (tile == kMaxLength) Error(lineNo, 1, "too many rows");
            chart.floor.push_back({});
            return;
        }
        std::array<bool, 3> floor{true, true, true};
        if (w.size() < 3) Error(lineNo, lineLength + 1, "a row needs three lanes, found " + std::to_string(w.size()));
        if (w.size() > 3) Error(lineNo, w[3].column, "lane out of range: a row has three lanes (-1, 0, +1), found a fourth");
        for (std::size_t i = 0; i < w.size() && i < 3; ++i) {
            // The words at index 0, 1 and 2 become lanes -1, 0 and +1.
            const int lane = static_cast<int>(i) - 1;
            floor[i] = Cell(lineNo, w[i], tile, lane);
        }
        chart.floor.push_back(floor);
    }

    // Places the cell's object and returns whether a plain floor tile stands under it.
    bool Cell(int lineNo, const Word& word, int tile, int lane) {
        std::string_view s = word.text;
        if (s == ".") return true;
        if (s == "_") return false;
        bool floor = true;
        int col = word.column;
        // "_diamond" places a diamond over a gap. The column moves on by one so that messages
        // point at the name.
        if (s.front() == '_') {
            floor = false;
            s.remove_prefix(1);
            ++col;
        }
        std::string_view name = s, args;
        const std::size_t open = s.find('(');
        if (open != std::string_view::npos) {
            name = s.substr(0, open);
            // Words are split at blanks before this, so a parameter list with a space in it
            // arrives cut off: "hammer(from=left, hammerAmount=2)" reaches Cell as
            // "hammer(from=left," and ends here.
            if (s.back() != ')') {
                Error(lineNo, col + static_cast<int>(s.size()), "missing ')' after the parameters of \"" + std::string(name) + "\"");
                return floor;
            }
            args = s.substr(open + 1, s.size() - open - 2);
        }
        const KindSpec* kind = FindKind(name);
        if (!kind) {
            Error(lineNo, col, "unknown object \"" + std::string(name) + "\"");
            return floor;
        }
        Placement p;
        p.kind = kind;
        p.tile = tile;
        p.lane = lane;
        p.line = lineNo;
        p.column = col;
        if (kind->spansTrack && lane != 0) {
            Error(lineNo, col, "\"" + kind->name + "\" spans the track: write it in the middle lane");
            return floor;
        }
        int argCol = col + static_cast<int>(open) + 1;
        std::size_t start = 0;
        // start may equal the size, so a trailing comma yields one empty parameter for Param to
        // report: "a=1," gives "a=1" and then "". Empty brackets skip the loop.
        while (!args.empty() && start <= args.size()) {
            std::size_t comma = args.find(',', start);
            if (comma == std::string_view::npos) comma = args.size();
            const std::string_view a = args.substr(start, comma - start);
            const int c = argCol + static_cast<int>(start);
            Param(lineNo, c, *kind, a, p);
            start = comma + 1;
        }
        // Has to wait for the whole list, since Blink looks at the other parameters and they may
        // stand in any order.
        if (p.own.count("hideAt")) Blink(lineNo, col, p);
        // Such an object is the tile itself, so false goes back to the row and BuildScene lays no
        // plain tile in the same place.
        if (kind->isFloor) {
            if (!floor) Error(lineNo, word.column, "\"" + kind->name + "\" is a floor tile: it cannot stand over a gap");
            floor = false;
        }
        chart.objects.push_back(std::move(p));
        return floor;
    }

    // A blinking tile given by where the runner is when it goes: it blinks twice from the moment
    // it lands, on the runner's way towards it, and is gone when the runner is `hideAt` tiles away.
    void Blink(int lineNo, int col, Placement& p) {
        // The steps below would overwrite these values, so giving them together with hideAt is
        // refused.
        for (const char* f : {"timeVisible", "timeInvisible", "toggleIterations"})
            if (p.values.count(f))
                return Error(lineNo, col, std::string("hideAt sets the blink itself: leave out ") + f);
        double hideAt = 0;
        // Param stored this text only after reading it as a number of at least 0, so the result
        // needs no test.
        ToNumber(p.own["hideAt"], hideAt);
        const double delay = p.values.count("tweenInBeatDelay") ? p.values["tweenInBeatDelay"].get<double>() : 1.0;
        const double lands = LandingDistance(chart.lookahead, delay);
        // Half a tile is kept free at both ends: a tile that lands 8 tiles ahead allows 0.5 to
        // 7.5. This also keeps the step below above zero. If the tile lands less than 1 tile
        // ahead, no value passes.
        if (hideAt < 0.5 || hideAt > lands - 0.5) {
            char msg[160];
            std::snprintf(msg, sizeof msg, "hideAt must be from 0.5 to %g tiles: the tile lands %g tiles ahead of the runner",
                          lands - 0.5, lands);
            return Error(lineNo, col, msg);
        }
        // Run reports a tempo of zero or less; here it would only give a division by zero or
        // negative times.
        if (!(chart.bpm > 0)) return;
        // One tile counts as one beat, so the stretch is cut into three and turned into seconds.
        // With lands 8, hideAt 2 and 120 beats per minute, 6 / 3 = 2 beats, times 60 / 120, gives
        // 1 second a step.
        const double step = (lands - hideAt) / kBlinkToggles * 60.0 / chart.bpm;
        p.values["timeVisible"] = step;
        p.values["timeInvisible"] = step;
        p.values["toggleIterations"] = kBlinkToggles;
    }

    // Finds the name in the kind's list, checks the value by its type and stores it as JSON of
    // that type. Each error returns before the store, so p holds no value that failed its check. A
    // name given twice keeps the last value.
    void Param(int lineNo, int col, const KindSpec& kind, std::string_view a, Placement& p) {
        // Splits at the first '='. A name must stand before it, while an empty value goes on to
        // the type check and fails there.
        const std::size_t eq = a.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            Error(lineNo, col, "expected name=value, found \"" + std::string(a) + "\"");
            return;
        }
        const std::string_view key = a.substr(0, eq), value = a.substr(eq + 1);
        const int vcol = col + static_cast<int>(eq) + 1;
        const ParamSpec* spec = nullptr;
        for (const ParamSpec& ps : kind.params)
            if (ps.name == key) spec = &ps;
        if (!spec) {
            std::string known;
            for (const ParamSpec& ps : kind.params) known += (known.empty() ? "" : ", ") + ps.name;
            Error(lineNo, col, "\"" + kind.name + "\" has no parameter \"" + std::string(key) + "\" (it takes " + known + ")");
            return;
        }
        const std::string v(value);
        nlohmann::json out;
        switch (spec->type) {
        case ParamType::number: {
            double d = 0;
            if (!ToNumber(v, d) || d < 0) return Error(lineNo, vcol, std::string(key) + " needs a number of at least 0, found \"" + v + "\"");
            out = d;
            break;
        }
        case ParamType::integer: {
            int i = 0;
            if (!ToInt(v, i) || i < 0) return Error(lineNo, vcol, std::string(key) + " needs a whole number of at least 0, found \"" + v + "\"");
            if (key == "beatsBetweenHammers" && i < 1) return Error(lineNo, vcol, "beatsBetweenHammers must be at least 1");
            out = i;
            break;
        }
        case ParamType::boolean:
            if (v != "true" && v != "false") return Error(lineNo, vcol, std::string(key) + " needs true or false, found \"" + v + "\"");
            out = v == "true";
            break;
        case ParamType::color:
            if (!IsColor(v)) return Error(lineNo, vcol, std::string(key) + " needs a colour #RRGGBB, found \"" + v + "\"");
            out = v;
            break;
        case ParamType::choice: {
            auto it = std::find(spec->choices.begin(), spec->choices.end(), v);
            if (it == spec->choices.end()) {
                std::string known;
                for (const auto& c : spec->choices) known += (known.empty() ? "" : ", ") + c;
                return Error(lineNo, vcol, std::string(key) + " must be one of " + known + ", found \"" + v + "\"");
            }
            out = v;
            break;
        }
        }
        // Values with a field go to BuildScene as component fields under that name. The rest stay
        // in own as plain text, for Blink and BuildScene to interpret.
        if (spec->field.empty()) p.own[spec->name] = v;
        else p.values[spec->field] = out;
    }

    Chart& chart;
    std::vector<Diagnostic>& errors;
};

// Pads to three digits: 7 becomes 007, while 1234 stays as it is.
std::string TileName(int tile) {
    std::string s = std::to_string(tile);
    while (s.size() < 3) s.insert(s.begin(), '0');
    return s;
}

const char* LaneName(int lane) { return lane < 0 ? "L" : lane > 0 ? "R" : "M"; }

nlohmann::json Vec(double x, double y, double z) { return nlohmann::json::array({x, y, z}); }

} // namespace

// Built on first use and handed out only as const, so the pointers that FindKind returns and
// placements keep stay valid while the program runs.
const std::vector<KindSpec>& KindTable() {
    static const std::vector<KindSpec> table = MakeTable();
    return table;
}

const KindSpec* FindKind(std::string_view name) {
    for (const KindSpec& k : KindTable())
        if (k.name == name) return &k;
    return nullptr;
}

// Returns true only if nothing was reported. After a failure out holds what could be read, which
// may include values that failed their range check.
bool Parse(std::string_view text, Chart& out, std::vector<Diagnostic>& errors) {
    out = Chart{};
    errors.clear();
    Parser p(out, errors);
    p.Run(text);
    // The closing checks of Run add their messages last, so sorting puts them back in reading
    // order. Being stable, it keeps messages at the same position in the order they were raised,
    // such as missing "bpm" before missing "length" at 1:1.
    std::stable_sort(errors.begin(), errors.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return errors.empty();
}

std::string Format(const std::string& file, const Diagnostic& d) {
    return file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message;
}

// Counts placements only, so plain floor tiles and the end portal are left out.
Totals Count(const Chart& chart) {
    Totals t;
    t.checkpoints = static_cast<int>(chart.checkpoints.size());
    for (const Placement& p : chart.objects) {
        t.kinds[p.kind->name] += 1;
        if (p.kind->name == "diamond") ++t.diamonds;
        if (p.kind->name == "crown") ++t.crowns;
    }
    return t;
}

// References are paths of object names with a component after the colon, such as
// Level/Track/Tile_004_M:LevelObject, so a change to a name must be made in its references too.
// track keeps the objects in the order they are created; levelObjects gathers their references
// with z and is sorted near the end.
nlohmann::json BuildScene(const Chart& chart, const std::string& sceneName) {
    struct Entry {
        double z;
        // Running number that settles ties in z.
        int order;
        nlohmann::json ref;
    };
    std::vector<Entry> levelObjects;
    nlohmann::json decor = nlohmann::json::array();
    nlohmann::json track = nlohmann::json::array();
    int order = 0;
    const std::string base = "Level/Track/";

    for (int t = 0; t < static_cast<int>(chart.floor.size()); ++t) {
        for (int l = -1; l <= 1; ++l) {
            if (!chart.floor[t][l + 1]) continue;
            const std::string name = "Tile_" + TileName(t) + "_" + LaneName(l);
            // The middle of the tile: tile 4 gives 4 * 1.5 + 0.75 = 6.75. place uses the same
            // expression, so a tile and an object on one row compare exactly equal when sorted.
            const double z = t * kTile + kTile / 2;
            // Floor tiles are most of a level's objects: one prefab, so the file says only where each lies.
            nlohmann::json tileObj = {{"prefab", "prefabs/LevelObject_Tile"}, {"name", name}};
            tileObj["transform"] = {{"position", Vec(l * kTile, 0, z)}};
            if (chart.inPlaceParticles) tileObj["overrides"] = {{".:LevelObject", {{"playParticleWhenInPlace", true}}}};
            track.push_back(std::move(tileObj));
            levelObjects.push_back({z, order++, base + name + ":LevelObject"});
        }
    }

    std::map<std::string, int> used;
    auto place = [&](const KindSpec& kind, int tile, int lane, const std::map<std::string, nlohmann::json>& values,
                     const std::string& from) {
        // Uses the part of the component after its first '_': a crown in the left lane of tile 12
        // is named Collectable_012_L.
        const std::string name = kind.component.substr(kind.component.find('_') + 1) + "_" + TileName(tile) + "_" +
                                 LaneName(lane) + (used[kind.name + TileName(tile) + LaneName(lane)]++ ? "b" : "");
        const double z = tile * kTile + kTile / 2;
        nlohmann::json fields = nlohmann::json::object();
        for (const auto& [k, v] : values) fields[k] = v;
        // Diamond and crown share one component, and this field tells them apart.
        if (kind.name == "crown") fields["type"] = "crown";
        if (kind.name == "diamond") fields["type"] = "diamond";
        // The root object is named Level in either case; chart.root only chooses the component
        // after the colon.
        if (kind.bindsLevel) fields["level"] = "Level:" + chart.root;
        if (chart.inPlaceParticles && !kind.isDecor) fields["playParticleWhenInPlace"] = true;
        nlohmann::json obj = {{"prefab", kind.prefab}, {"name", name},
                              {"transform", {{"position", Vec(kind.spansTrack ? 0 : lane * kTile, 0, z)},
                                             {"rotation", Vec(0, from == "right" ? 180 : 0, 0)}}}};
        if (!fields.empty()) obj["overrides"] = {{".:" + kind.component, fields}};
        // At 150 beats per minute the speed is 150 / 120 = 1.25, which keeps the clip on the beat.
        // Indexing creates "overrides" if no field made it above.
        if (kind.beatAnimator) obj["overrides"][".:Animator"] = {{"speed", chart.bpm / kClipBpm}};
        track.push_back(std::move(obj));
        const std::string ref = base + name + ":" + kind.component;
        // Decor has its own list, which stays in chart order and takes no part in the sort.
        if (kind.isDecor) decor.push_back(ref);
        else levelObjects.push_back({z, order++, ref});
    };
    for (const Placement& p : chart.objects) {
        auto side = p.own.find("from");
        place(*p.kind, p.tile, p.lane, p.values, side == p.own.end() ? "left" : side->second);
    }

    // Kept out of the kind table, so FindKind does not know it and a chart cannot place one; its
    // position comes from endTile alone.
    static const KindSpec portal = [] {
        KindSpec k;
        k.name = "portal";
        k.prefab = "prefabs/LevelObject_EndPortal";
        k.component = "LevelObject_EndPortal";
        k.spansTrack = true;
        return k;
    }();
    if (chart.endTile >= 0) place(portal, chart.endTile, 0, {}, "left");

    nlohmann::json checkpoints = nlohmann::json::array();
    int index = 0;
    // A checkpoint stands where its tile begins, without the half tile that objects get: on tile
    // 10 it has z = 15, an object 15.75. The index starts at 1.
    for (int t : chart.checkpoints) {
        const std::string name = "Checkpoint_" + std::to_string(++index);
        track.push_back({{"prefab", "prefabs/Checkpoint"},
                         {"name", name},
                         {"transform", {{"position", Vec(0, 0, t * kTile)}}},
                         {"overrides", {{".:Checkpoint", {{"checkpointIndex", index}}}}}});
        checkpoints.push_back(base + name + ":Checkpoint");
    }

    nlohmann::json rootComponents = nlohmann::json::array();
    nlohmann::json rootChildren = nlohmann::json::array();
    // A chart without texts gets neither the canvas nor the TutorialHandler.
    if (!chart.texts.empty()) {
        nlohmann::json texts = nlohmann::json::array();
        nlohmann::json hints = nlohmann::json::array();
        int n = 0;
        auto rect = [](nlohmann::json min, nlohmann::json max, nlohmann::json pos, nlohmann::json size) {
            return nlohmann::json{{"type", "RectTransform"}, {"anchorMin", std::move(min)}, {"anchorMax", std::move(max)},
                                  {"anchoredPosition", std::move(pos)}, {"sizeDelta", std::move(size)}, {"pivot", {0.5, 0.5}}};
        };
        for (const TutorialLine& t : chart.texts) {
            const std::string mark = "TutorialMark_" + std::to_string(++n);
            track.push_back({{"name", mark}, {"transform", {{"position", Vec(0, 2, t.tile * kTile)}}}});
            // A hint above the track in the upper half of the screen, on a dark panel so that
            // it reads over any background; its animator fades it in and out. The label shrinks
            // to fit, since a swipe word and a sentence take two or three lines in some languages.
            const std::string hint = "Hint_" + std::to_string(n);
            // The panel must come before the label among the children, because Unity draws later
            // siblings on top.
            nlohmann::json panel = {{"name", "Panel"},
                                    {"components",
                                     {rect({0, 0}, {1, 1}, {0, 0}, {0, 0}),
                                      {{"type", "Image"}, {"spriteName", "panel"}, {"imageType", "Sliced"},
                                       {"color", {0.08, 0.06, 0.18, 0.82}}, {"raycastTarget", false}}}}};
            // Stretched over the whole hint, the label takes its size less the delta: 420 - 32 =
            // 388 wide and 190 - 24 = 166 high.
            nlohmann::json label = {{"name", "Label"},
                                    {"components",
                                     {rect({0, 0}, {1, 1}, {0, 0}, {-32, -24}),
                                      {{"type", "Text"}, {"text", ""}, {"richText", true}, {"fontSize", 36},
                                       {"resizeTextForBestFit", true}, {"resizeTextMinSize", 18}, {"resizeTextMaxSize", 36},
                                       {"alignment", "MiddleCenter"}, {"color", {1, 1, 1, 1}}, {"raycastTarget", false}}}}};
            // Centred at 77 percent of the screen height, about 739 of the 960 reference units. It
            // starts invisible with alpha 0 and lets touches through.
            hints.push_back({{"name", hint},
                             {"components",
                              {rect({0.5, 0.77}, {0.5, 0.77}, {0, 0}, {420, 190}),
                               {{"type", "CanvasGroup"}, {"alpha", 0}, {"blocksRaycasts", false}},
                               {{"type", "Animator"}, {"runtimeAnimatorController", "animators/Tutorial_Hint"}}}},
                             {"children", {panel, label}}});
            // These paths repeat the names given to the hint, label and mark above and must change
            // with them. The term travels as id, while the label's own text stays empty.
            texts.push_back({{"label", "Level/Tutorial/" + hint + "/Label:Text"},
                             {"tutorialAnimator", "Level/Tutorial/" + hint + ":Animator"},
                             {"textTransform", base + mark},
                             {"direction", t.direction},
                             {"countDown", t.countDown},
                             {"id", t.term}});
        }
        // Matching fully on height keeps the canvas 960 units high on every screen, while its
        // width follows the aspect ratio.
        rootChildren.push_back({{"name", "Tutorial"},
                                {"components",
                                 {rect({0.5, 0.5}, {0.5, 0.5}, {0, 0}, {100, 100}),
                                  {{"type", "Canvas"},
                                   {"uiScaleMode", "ScaleWithScreenSize"},
                                   {"referenceResolution", {540, 960}},
                                   {"matchWidthOrHeight", 1},
                                   {"sortingOrder", 5}}}},
                                {"children", hints}});
        rootComponents.push_back({{"type", "TutorialHandler"},
                                  {"tutorialCanvas", "Level/Tutorial:Canvas"},
                                  {"tutorialCamera", "Level/Tutorial"},
                                  {"texts", texts}});
    }

    // Orders by distance along the track. Tiles were added first, then objects, then the portal,
    // so within one row they come in that order.
    std::stable_sort(levelObjects.begin(), levelObjects.end(),
                     [](const Entry& a, const Entry& b) { return a.z != b.z ? a.z < b.z : a.order < b.order; });
    nlohmann::json objects = nlohmann::json::array();
    for (auto& e : levelObjects) objects.push_back(std::move(e.ref));

    // Without a music setting the song is looked up under the scene's name.
    const std::string song = chart.music.empty() ? sceneName : chart.music;
    // tweenInBeat and levelBPM carry the same lookahead and tempo from which Blink worked out its
    // times, so altering them here alone would shift those blinks.
    nlohmann::json level = {{"type", chart.root},
                            {"tweenInBeat", chart.lookahead},
                            {"levelBPM", chart.bpm},
                            {"levelFOV", chart.fov},
                            {"length", chart.length},
                            {"levelObjects", objects},
                            {"levelDecore", decor},
                            {"checkpoints", checkpoints},
                            {"rotateRoots", {"Level/Track"}},
                            {"music", "Level:AudioSource"}};
    nlohmann::json root = {{"name", "Level"},
                           {"components",
                            {level,
                             {{"type", "AudioSource"}, {"clip", "Sound/Music/" + song}, {"loop", false}, {"playOnAwake", false}}}},
                           {"children", {{{"name", "Track"}, {"children", track}}}}};
    // Appended afterwards, so the level component stays first and Track remains the first child.
    for (auto& c : rootComponents) root["components"].push_back(std::move(c));
    for (auto& c : rootChildren) root["children"].push_back(std::move(c));
    // The curved world's pivot when the scene is opened on its own for editing; gone in the game.
    root["children"].push_back({{"name", "EditCamera"},
                                {"transform", {{"position", Vec(0, 2.2, -3)}, {"rotation", Vec(12, 0, 0)}}},
                                {"components", nlohmann::json::array({{{"type", "DestroyIfPlaying"}}, {{"type", "SetCurvedCamera"}}})}});
    return {{"objects", {root}}};
}

} // namespace chart
