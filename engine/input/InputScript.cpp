/*
 * Reads and writes the line-based text form of input events. Load reads a file and hands its text
 * to Parse, which splits it into lines and tokens, lets ParseLine or ParseSetting interpret each
 * one, and collects ScriptedEvents in file order. The helpers return an error text, empty on
 * success, so Parse can report several bad lines in one go. FormatEvent writes lines that
 * ParseLine can read back. PlaceOnScreen is a separate step that rewrites the positions of parsed
 * events for another screen.
 */
#include "engine/input/InputScript.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace engine {

namespace {

// The largest 32-bit signed value, so a finger id that passes ParseWhole fits the cast to int.
constexpr std::int64_t kMaxWhole = 2147483647;
constexpr double kMaxSeconds = 1e7;
constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr int kMaxReportedErrors = 10;

// Makes script text fit for an error message: at most 40 bytes are shown, and control bytes are
// written as hex, so a byte of value 7 appears as \x07.
std::string Quote(std::string_view s) {
    std::string r = "'";
    for (char c : s.substr(0, 40)) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // UTF-8 text would be escaped as control bytes.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            r += buf;
        } else {
            r += c;
        }
    }
    if (s.size() > 40) r += "...";
    return r + "'";
}

// The whole token must be used up, so 12x is refused and not read as 12. The output stays
// unchanged on failure, as in the two parsers below.
bool ParseWhole(std::string_view tok, std::int64_t& out) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    if (ec != std::errc() || p != tok.data() + tok.size() || v < 0 || v > kMaxWhole) return false;
    out = v;
    return true;
}

bool ParseFloat(std::string_view tok, float& out) {
    float v = 0;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    // std::from_chars accepts inf and nan as numbers, hence the test for a finite value.
    if (ec != std::errc() || p != tok.data() + tok.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseSeconds(std::string_view tok, double& out) {
    double v = 0;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    if (ec != std::errc() || p != tok.data() + tok.size() || !std::isfinite(v) || v < 0 || v > kMaxSeconds)
        return false;
    out = v;
    return true;
}

// Splits at spaces and tabs and stops at a #, even inside a word: "5 down#x" gives 5 and down. The
// tokens are views into the line and are valid only as long as its text.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> t;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '#') ++j;
        t.push_back(line.substr(i, j - i));
        i = j;
    }
    return t;
}

// Parses one line's tokens into up to two events; returns an error text or "".
std::string ParseLine(const std::vector<std::string_view>& t, ScriptedEvent& base, std::vector<InputEvent>& out) {
    // Parse skips lines without tokens, so the first one exists.
    std::string_view when = t[0];
    if (!when.empty() && when[0] == '@') {
        base.timed = true;
        if (!ParseSeconds(when.substr(1), base.seconds))
            return "time " + Quote(when) + " is not a number of seconds from 0 to 10000000";
    } else if (when.empty() || !(when[0] >= '0' && when[0] <= '9')) {
        // Looking at the first character picks the message: abc or -1 ends here, while 12x or
        // 3000000000 starts like a number and gets the range message below.
        return "expected a frame number or @seconds, got " + Quote(when);
    } else if (!ParseWhole(when, base.frame)) {
        return "frame number " + Quote(when) + " is not a whole number from 0 to 2147483647";
    }
    if (t.size() < 2) return "missing event after " + Quote(when);
    std::string_view verb = t[1];
    // Reads two tokens without checking that they exist, so each caller tests the token count
    // first.
    auto position = [&](std::size_t at, Vector2& p) -> std::string {
        if (!ParseFloat(t[at], p.x)) return "x coordinate " + Quote(t[at]) + " is not a finite number";
        if (!ParseFloat(t[at + 1], p.y)) return "y coordinate " + Quote(t[at + 1]) + " is not a finite number";
        return "";
    };
    // Takes the number of tokens the event may have, time and verb included, and names the first
    // one beyond it.
    auto extra = [&](std::size_t expected) -> std::string {
        if (t.size() > expected) return "unexpected " + Quote(t[expected]) + " after the event";
        return "";
    };

    InputEventType touchTypes[] = {InputEventType::TouchDown, InputEventType::TouchMove, InputEventType::TouchUp,
                                   InputEventType::TouchCancel};
    if (verb == "wait") {
        if (t.size() < 3) return "'wait' needs the scene path of a UI element";
        if (auto e = extra(3); !e.empty()) return e;
        base.waitPath = std::string(t[2]);
        // Parse creates one ScriptedEvent for each event in this list, so a wait has to add one to
        // appear in the script at all. Its meaning is in waitPath, not in the event's type.
        out.push_back(InputEvent{});
        return "";
    }
    if (verb == "tap") {
        if (t.size() < 3) return "'tap' needs the scene path of a UI element";
        if (auto e = extra(3); !e.empty()) return e;
        base.tapPath = std::string(t[2]);
        // One TouchDown stands for the whole tap, and its position holds no script coordinates
        // because the target is named by tapPath.
        out.push_back(InputEvent::TouchEvent(InputEventType::TouchDown, 0, Vector2()));
        return "";
    }
    // Same order as touchTypes above, since one index picks from both.
    const char* touchVerbs[] = {"down", "move", "up", "cancel"};
    for (int i = 0; i < 4; ++i) {
        if (verb != touchVerbs[i]) continue;
        if (t.size() < 5) return Quote(verb) + " needs <finger> <x> <y>";
        std::int64_t finger = 0;
        if (!ParseWhole(t[2], finger))
            return "finger id " + Quote(t[2]) + " is not a whole number from 0 to 2147483647";
        Vector2 p;
        if (std::string e = position(3, p); !e.empty()) return e;
        if (std::string e = extra(5); !e.empty()) return e;
        out.push_back(InputEvent::TouchEvent(touchTypes[i], static_cast<int>(finger), p));
        return "";
    }
    if (verb == "key" || verb == "keydown" || verb == "keyup") {
        if (t.size() < 3) return Quote(verb) + " needs a key name";
        KeyCode k = KeyCodeFromName(t[2]);
        if (k == KeyCode::None) return "unknown key " + Quote(t[2]);
        if (std::string e = extra(3); !e.empty()) return e;
        // The verb key yields both a press and a release with the same time; keydown and keyup
        // yield one of them.
        if (verb != "keyup") out.push_back(InputEvent::KeyEvent(InputEventType::KeyDown, k));
        if (verb != "keydown") out.push_back(InputEvent::KeyEvent(InputEventType::KeyUp, k));
        return "";
    }
    if (verb == "mouse") {
        if (t.size() < 3) return "'mouse' needs down, up or move";
        std::string_view sub = t[2];
        if (sub == "move") {
            if (t.size() < 5) return "'mouse move' needs <x> <y>";
            Vector2 p;
            if (std::string e = position(3, p); !e.empty()) return e;
            if (std::string e = extra(5); !e.empty()) return e;
            out.push_back(InputEvent::MouseEvent(InputEventType::MouseMove, 0, p));
            return "";
        }
        if (sub == "down" || sub == "up") {
            if (t.size() < 6) return "'mouse " + std::string(sub) + "' needs <button> <x> <y>";
            std::int64_t b = 0;
            // ParseWhole already refuses negative numbers, so only the upper bound is left to
            // test.
            if (!ParseWhole(t[3], b) || b > 2) return "mouse button " + Quote(t[3]) + " is not 0, 1 or 2";
            Vector2 p;
            if (std::string e = position(4, p); !e.empty()) return e;
            if (std::string e = extra(6); !e.empty()) return e;
            out.push_back(InputEvent::MouseEvent(sub == "down" ? InputEventType::MouseDown : InputEventType::MouseUp,
                                                 static_cast<int>(b), p));
            return "";
        }
        return "unknown mouse event " + Quote(sub) + " (expected down, up or move)";
    }
    return "unknown event " + Quote(verb) + " (expected down, move, up, cancel, key, keydown, keyup, mouse, tap or wait)";
}

// A setting has no time and belongs to the script as a whole, wherever its line stands; a later
// line replaces the value of an earlier one.
std::string ParseSetting(const std::vector<std::string_view>& t, InputScript& script) {
    if (t.size() < 2) return "'set' needs a setting (mouse-as-touch)";
    if (t[1] != "mouse-as-touch") return "unknown setting " + Quote(t[1]) + " (expected mouse-as-touch)";
    if (t.size() < 3 || (t[2] != "on" && t[2] != "off")) return "'set mouse-as-touch' needs on or off";
    if (t.size() > 3) return "unexpected " + Quote(t[3]) + " after the setting";
    script.mouseAsTouch = t[2] == "on";
    return "";
}

// Without a precision, std::to_chars writes the shortest text that reads back as exactly the same
// float, independent of the locale. This is what makes recorded positions replay without rounding.
void AppendFloat(std::string& s, float v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, ec == std::errc() ? p : buf);
}

} // namespace

// Collects everything in a local result and moves it to the output only if no line was bad, so a
// failed parse leaves an empty script. Parsing goes on after a bad line to report up to ten of
// them.
bool InputScript::Parse(std::string_view text, std::string_view fileName, InputScript& out, std::string& error) {
    out = InputScript{};
    error.clear();
    InputScript result;
    result.name = std::string(fileName);
    int errors = 0;
    int lineNo = 0;
    int waits = 0;
    std::vector<InputEvent> evs;
    std::size_t pos = 0;
    // The bound includes text.size() so that a last line without a newline is read. After a final
    // newline this gives one more empty line, which is skipped; a position past the size ends the
    // loop.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        // Accepts files with Windows line ends, where a carriage return would otherwise stick to
        // the last token.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> toks = Tokens(line);
        if (toks.empty()) continue;
        ScriptedEvent base;
        base.line = lineNo;
        evs.clear();
        std::string why = toks[0] == "set" ? ParseSetting(toks, result) : ParseLine(toks, base, evs);
        if (!why.empty()) {
            // Bad lines beyond the limit are only counted: with 12 of them, ten are listed and the
            // last message line says 2 more.
            if (errors < kMaxReportedErrors) {
                if (!error.empty()) error += '\n';
                error += std::string(fileName) + ":" + std::to_string(lineNo) + ": " + why;
            }
            ++errors;
            continue;
        }
        // Counts the waits before this event. A wait still belongs to the segment it closes, so
        // down, wait, up, wait get segments 0, 0, 1, 1.
        base.segment = waits;
        if (!base.waitPath.empty()) ++waits;
        // Events from one line share its time, line number and segment.
        for (const InputEvent& e : evs) {
            ScriptedEvent se = base;
            se.event = e;
            result.events.push_back(se);
        }
    }
    if (errors > kMaxReportedErrors)
        error += "\n" + std::string(fileName) + ": " + std::to_string(errors - kMaxReportedErrors) + " more bad lines";
    if (errors > 0) return false;
    out = std::move(result);
    return true;
}

bool InputScript::Load(const std::string& path, InputScript& out, std::string& error) {
    out = InputScript{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the input script: " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    // The last read is usually short and sets the fail state although it delivered bytes; testing
    // gcount as well keeps that tail.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checked after every block, so memory use passes the limit by one buffer at most before
        // the load is refused.
        if (text.size() > kMaxFileBytes) {
            error = path + ": the input script is larger than 64 MiB";
            return false;
        }
    }
    // Reaching the end sets only the eof and fail bits; bad means that a real read error cut the
    // text short.
    if (in.bad()) {
        error = path + ": cannot read the input script";
        return false;
    }
    return Parse(text, path, out, error);
}

// Writes the form that ParseLine reads, with a frame number in front and not a time. A TouchDown
// of finger 0 at (100, 50.5) in frame 12 becomes "12 down 0 100 50.5".
std::string InputScript::FormatEvent(std::int64_t frame, const InputEvent& e) {
    std::string s = std::to_string(frame);
    auto touch = [&](const char* verb) {
        s += ' ';
        s += verb;
        s += ' ';
        s += std::to_string(e.finger);
        s += ' ';
        AppendFloat(s, e.position.x);
        s += ' ';
        AppendFloat(s, e.position.y);
    };
    auto mouse = [&](const char* verb, bool withButton) {
        s += " mouse ";
        s += verb;
        if (withButton) {
            s += ' ';
            s += std::to_string(e.button);
        }
        s += ' ';
        AppendFloat(s, e.position.x);
        s += ' ';
        AppendFloat(s, e.position.y);
    };
    switch (e.type) {
    case InputEventType::TouchDown: touch("down"); break;
    case InputEventType::TouchMove: touch("move"); break;
    case InputEventType::TouchUp: touch("up"); break;
    case InputEventType::TouchCancel: touch("cancel"); break;
    case InputEventType::KeyDown: s += " keydown "; s += KeyCodeName(e.key); break;
    case InputEventType::KeyUp: s += " keyup "; s += KeyCodeName(e.key); break;
    case InputEventType::MouseDown: mouse("down", true); break;
    // A move is written without a button because ParseLine expects the coordinates right after the
    // verb.
    case InputEventType::MouseMove: mouse("move", false); break;
    case InputEventType::MouseUp: mouse("up", true); break;
    }
    return s;
}

// Scales where a gesture starts by screenScale and how far it travels by gestureScale, so a drag
// can keep its length when the layout stretches. With scales (2, 2) and 1.5, a press at (100, 100)
// lands on (200, 200) and a move to (120, 100) on (230, 200). Positions are overwritten, so a
// second call would scale them again.
void InputScript::PlaceOnScreen(Vector2 screenScale, float gestureScale) {
    std::map<int, Vector2> fingers; // where each finger down now went down, as written
    std::optional<Vector2> mouseFrom;
    int buttons = 0;
    auto place = [&](Vector2 p, const std::optional<Vector2>& from) {
        // Without a press to refer to, the point is its own origin, the travel is zero and
        // screenScale alone applies.
        const Vector2 o = from ? *from : p;
        return Vector2{o.x * screenScale.x, o.y * screenScale.y} + (p - o) * gestureScale;
    };
    auto fingerFrom = [&](int finger) -> std::optional<Vector2> {
        auto it = fingers.find(finger);
        return it == fingers.end() ? std::nullopt : std::optional<Vector2>(it->second);
    };
    for (ScriptedEvent& se : events) {
        // Taps and waits name an element by path, so they have no written position to scale.
        if (!se.tapPath.empty() || !se.waitPath.empty()) continue;
        InputEvent& e = se.event;
        switch (e.type) {
        case InputEventType::TouchDown:
            // The start is stored before the event is overwritten, because later moves are
            // compared with it in script coordinates.
            fingers[e.finger] = e.position;
            e.position = place(e.position, std::nullopt);
            break;
        case InputEventType::TouchMove: e.position = place(e.position, fingerFrom(e.finger)); break;
        case InputEventType::TouchUp:
        case InputEventType::TouchCancel:
            e.position = place(e.position, fingerFrom(e.finger));
            // Forgotten only after the release has been placed, which still needs the start of the
            // gesture.
            fingers.erase(e.finger);
            break;
        case InputEventType::MouseDown:
            // The first button pressed sets the origin and the last one released clears it. For
            // left down, right down, left up, right up, all four events are measured from the
            // first press.
            if (buttons++ == 0) mouseFrom = e.position;
            e.position = place(e.position, mouseFrom);
            break;
        case InputEventType::MouseMove: e.position = place(e.position, mouseFrom); break;
        case InputEventType::MouseUp:
            e.position = place(e.position, mouseFrom);
            // The test for a positive count keeps a release without a press from driving it below
            // zero, which would spoil the origin of later presses.
            if (buttons > 0 && --buttons == 0) mouseFrom.reset();
            break;
        case InputEventType::KeyDown:
        case InputEventType::KeyUp: break;
        }
    }
}

} // namespace engine
