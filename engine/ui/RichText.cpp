/*
 * Turns UTF-8 text with size, color and sprite tags into a list of characters that each carry
 * size, colour and sprite index, plus a plain string without the applied tags. Parse scans the
 * text once: an applied tag changes the size or colour stack or emits a sprite, and whatever else
 * it meets is decoded and emitted with the values on top of the stacks. A tag that is not
 * understood stays in the text as ordinary characters. Malformed bytes become U+FFFD, so they do
 * not stop the scan.
 */
#include "engine/ui/RichText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace engine {

namespace {
// Measured from the opening to the closing bracket, which leaves at most 127 characters between
// them.
constexpr std::size_t kMaxTagLength = 128;

struct NamedColor {
    const char* name;
    Color color;
};
// As in CSS, green is the half-bright one and lime the full one.
constexpr NamedColor kColors[] = {
    {"black", {0, 0, 0, 1}},           {"white", {1, 1, 1, 1}},        {"red", {1, 0, 0, 1}},
    {"green", {0, 0.5f, 0, 1}},        {"lime", {0, 1, 0, 1}},         {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 1, 0, 1}},          {"cyan", {0, 1, 1, 1}},         {"aqua", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},         {"orange", {1, 0.647f, 0, 1}},  {"purple", {0.5f, 0, 0.5f, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}},   {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"brown", {0.647f, 0.165f, 0.165f, 1}},
    {"silver", {0.753f, 0.753f, 0.753f, 1}}, {"navy", {0, 0, 0.5f, 1}}, {"maroon", {0.5f, 0, 0, 1}},
    {"olive", {0.5f, 0.5f, 0, 1}},     {"teal", {0, 0.5f, 0.5f, 1}},   {"transparent", {0, 0, 0, 0}},
};

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for the negative values a plain char can have.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Strips one pair of equal quotes. A lone or mismatched quote stays in the value, which the
// callers then reject.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "12", "+4", "-2.5": false on anything else; `relative` when it had a sign.
bool ParseNumber(std::string_view v, float& out, bool& relative) {
    // The limit keeps the copy and its terminator inside the 32 byte buffer below.
    if (v.empty() || v.size() > 24) return false;
    relative = v[0] == '+' || v[0] == '-';
    std::size_t i = relative ? 1 : 0, digits = 0;
    bool dot = false;
    // Only digits and one dot pass, so exponents, hexadecimal and "inf", which strtod would take,
    // are refused. ".5" and "5." are accepted, a bare sign or dot is not.
    for (std::size_t k = i; k < v.size(); ++k) {
        if (v[k] == '.' && !dot) { dot = true; continue; }
        if (!std::isdigit(static_cast<unsigned char>(v[k]))) return false;
        ++digits;
    }
    if (digits == 0) return false;
    // strtod needs a terminated string, and a string_view may end in the middle of the text.
    char s[32];
    v.copy(s, v.size());
    s[v.size()] = '\0';
    double d = std::strtod(s, nullptr);
    if (!std::isfinite(d)) return false;
    out = static_cast<float>(std::clamp(d, -1e6, 1e6));
    return true;
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}
} // namespace

bool RichText::ParseColor(std::string_view v, Color& out) {
    v = Unquote(v);
    if (!v.empty() && v[0] == '#') {
        // A hash sign with 6 digits, or 8 with alpha; the three-digit short form is refused.
        if (v.size() != 7 && v.size() != 9) return false;
        float ch[4] = {0, 0, 0, 1};
        // k steps over digit pairs and k / 2 is the channel. "#FF8000" gives 255, 128 and 0, so 1,
        // about 0.502 and 0, and alpha keeps its 1. `out` is written only after the last digit has
        // passed.
        for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
            int hi = Hex(v[k + 1]), lo = Hex(v[k + 2]);
            if (hi < 0 || lo < 0) return false;
            ch[k / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }
    for (const auto& c : kColors)
        if (IEquals(v, c.name)) { out = c.color; return true; }
    return false;
}

void RichText::AppendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values beyond Unicode have no UTF-8 form and are written as U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        // U+00E9 becomes the bytes C3 A9: the top bits go into the lead byte and the low six into
        // the next.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Needs i < s.size(). It moves i by at least one byte, so a loop around it comes to an end.
char32_t RichText::DecodeUtf8(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    // n is the number of continuation bytes. Stray continuation bytes and C0 or C1 give -1; F8 and
    // above fall into the two-byte case and are turned away by the next line.
    int n = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (n < 0 || b >= 0xF8) return 0xFFFD;
    // Keeps the lead byte's payload: mask 1F, 0F or 07 for n = 1, 2 or 3.
    char32_t cp = b & (0x3F >> n);
    for (int k = 0; k < n; ++k) {
        // The offending byte is not consumed and is decoded afresh by the next call: C3 41 gives
        // U+FFFD and then "A".
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // The smallest value for each length. E0 80 80 decodes to 0, below 0x800, and is refused as
    // overlong.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

RichText::Parsed RichText::Parse(std::string_view text, float baseSize, Color baseColor, bool markup,
                                 const std::function<bool(std::string_view)>& spriteExists) {
    Parsed p;
    Parse(text, baseSize, baseColor, markup, spriteExists, p);
    return p;
}

void RichText::Parse(std::string_view text, float baseSize, Color baseColor, bool markup,
                     const std::function<bool(std::string_view)>& spriteExists, Parsed& p) {
    p.chars.clear();
    p.plain.clear();
    // A character uses up at least one byte of input, so this is enough for the whole text.
    p.chars.reserve(text.size());
    // Sprite names are overwritten in place so that their strings keep their storage.
    std::size_t spriteCount = 0;
    // The finite check comes first because clamp would hand a NaN through.
    float base = std::isfinite(baseSize) ? std::clamp(baseSize, kMinSize, kMaxSize) : kMinSize;
    // The tag stacks keep their storage between calls; a sprite check that parses again gets
    // fresh ones.
    thread_local std::vector<float> sizeStack;
    thread_local std::vector<Color> colorStack;
    thread_local bool inUse = false;
    std::vector<float> ownSizes;
    std::vector<Color> ownColors;
    const bool nested = inUse;
    std::vector<float>& sizes = nested ? ownSizes : sizeStack;
    std::vector<Color>& colors = nested ? ownColors : colorStack;
    inUse = true;
    // The destructor clears the flag even if spriteExists throws, and only for the call that set
    // it.
    struct Release {
        bool nested;
        ~Release() {
            if (!nested) inUse = false;
        }
    } release{nested};
    sizes.clear();
    colors.clear();
    // The base entries stay at the bottom: closing tags pop only when a second entry exists, so
    // back() has a value throughout.
    sizes.push_back(base);
    colors.push_back(baseColor);
    auto emit = [&](char32_t cp, int sprite) {
        p.chars.push_back({cp, sizes.back(), colors.back(), sprite});
        AppendUtf8(p.plain, sprite >= 0 ? kSpriteChar : cp);
    };
    // True when the tag at `inner` was understood and applied.
    auto apply = [&](std::string_view tag) -> bool {
        if (IEquals(tag, "/size")) {
            // A closing tag with nothing open is shown as text. Size and colour have separate
            // stacks, so their tags may overlap without being properly nested.
            if (sizes.size() < 2) return false;
            sizes.pop_back();
            return true;
        }
        if (IEquals(tag, "/color")) {
            if (colors.size() < 2) return false;
            colors.pop_back();
            return true;
        }
        if (tag.size() > 5 && IEquals(tag.substr(0, 5), "size=")) {
            float v = 0;
            bool rel = false;
            if (!ParseNumber(Unquote(tag.substr(5)), v, rel)) return false;
            const float around = sizes.back();
            // A signed value is added to the surrounding size, so "+4" inside "+4" at size 20
            // gives 24 and then 28 before clamping. The lower bound relative to the surrounding
            // size keeps a large negative step from reaching zero or less.
            const float size = rel ? std::max(around + v, around * kMinRelativeScale) : v;
            sizes.push_back(std::clamp(size, kMinSize, kMaxSize));
            return true;
        }
        if (tag.size() > 6 && IEquals(tag.substr(0, 6), "color=")) {
            Color c;
            if (!ParseColor(tag.substr(6), c)) return false;
            colors.push_back(c);
            return true;
        }
        if (tag.size() > 12 && IEquals(tag.substr(0, 12), "sprite name=")) {
            std::string_view name = Unquote(tag.substr(12));
            if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) return false;
            // An empty function accepts any well-formed name; a refused one leaves the tag visible
            // as text.
            if (spriteExists && !spriteExists(name)) return false;
            if (spriteCount < p.sprites.size()) p.sprites[spriteCount].assign(name);
            else p.sprites.emplace_back(name);
            // The emitted index is the one the name was just stored under. A sprite used twice
            // gets two entries.
            emit(kSpriteChar, static_cast<int>(spriteCount++));
            return true;
        }
        return false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (markup && text[i] == '<') {
            std::size_t end = text.find('>', i + 1);
            // The first closing bracket is taken, so a stray opening bracket before a real tag
            // spans both and fails. Only that bracket is then emitted, and the real tag gets its
            // own try when the scan reaches it.
            if (end != std::string_view::npos && end - i <= kMaxTagLength && apply(text.substr(i + 1, end - i - 1))) {
                i = end + 1;
                continue;
            }
        }
        emit(DecodeUtf8(text, i), -1);
    }
    // Drops names left over from an earlier, longer parse into the same object.
    p.sprites.resize(spriteCount);
}

} // namespace engine
