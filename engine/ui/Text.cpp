/*
 * Turns a rich text string into placed glyphs and inline sprites, and those into textured quads.
 * Refresh compares the label's inputs with a stored key; when they differ it settles on a font
 * size and has Layout parse the string and call TextLayout::Generate. Generate measures the
 * characters, breaks them into lines, mends very short last lines and places everything in the
 * box. Glyph images live in the shared GlyphAtlas, whose generation is part of the key, so a
 * cleared atlas forces a new layout. Buffers are reused from one layout to the next, so references
 * returned by the getters show the latest layout, not a snapshot.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/reflect/Registry.h"
#include "engine/ui/Sprite.h"

namespace engine {

namespace {
// Covers kana, Hangul and fullwidth forms as well as ideographs. The answer decides both where a
// line may break and which middle a glyph is centred by.
bool IsCJK(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}
// The ideographic space 0x3000 also lies in IsCJK's range, so a space has to be tested for first
// where the two differ. A no-break space is not listed and therefore allows no break.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
// Japanese line breaking: closing marks, small kana and the long vowel mark never open a line,
// opening brackets never end one.
constexpr std::u32string_view kNoLineStart = U"、。，．・：；？！ー々ゝゞ）」』】〕〉》ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ";
constexpr std::u32string_view kNoLineEnd = U"（「『【〔〈《";
bool NoLineStart(char32_t c) { return kNoLineStart.find(c) != std::u32string_view::npos; }
bool NoLineEnd(char32_t c) { return kNoLineEnd.find(c) != std::u32string_view::npos; }

// The face a glyph came from, as one whose metrics can be asked.
Font& FaceOf(Font& main, const Font* face) {
    // The glyph names its face by a const pointer, so the same face is looked up among main's
    // fallbacks, which give it as non-const. A face that is not there is answered with main.
    if (face && face != &main)
        for (auto& fb : main.fallbackFonts)
            if (fb.get() == face) return *fb;
    return main;
}

// Shared by every label. It is part of the layout key, so a change makes each label lay out again
// at its next Refresh.
float g_textScale = 1;

using Item = TextLayout::Workspace::Item;
using LineInfo = TextLayout::Workspace::LineInfo;

// A sprite counts as visible whatever its cp holds, hence the sprite test first.
bool Visible(const RichText::Char& c) { return c.sprite >= 0 || !(IsSpace(c.cp) || c.cp == '\n' || c.cp == '\r' || c.cp == 0); }

// A wrapped paragraph whose last line holds one or two characters takes characters down from the
// line before, at the latest break that leaves both lines at least three characters and still fits.
template <class BreaksAfter>
void AvoidWidows(const std::vector<RichText::Char>& chars, const std::vector<Item>& items, std::vector<LineInfo>& lines,
                 float maxW, const BreaksAfter& breaksAfter) {
    constexpr int kShortest = 3;
    const std::size_t n = chars.size();
    // end is one past the line's last character, so a newline there, or the end of the text,
    // closes a paragraph. A wrapped line has neither.
    auto hardEnd = [&](const LineInfo& li) { return li.end >= n || (chars[li.end].sprite < 0 && chars[li.end].cp == '\n'); };
    auto visible = [&](std::size_t a, std::size_t b) {
        int count = 0;
        for (std::size_t k = a; k < b; ++k) count += Visible(chars[k]) ? 1 : 0;
        return count;
    };
    for (std::size_t l = 1; l < lines.size(); ++l) {
        LineInfo &before = lines[l - 1], &last = lines[l];
        // Only two lines of one paragraph qualify: the lower must close it and the upper must have
        // wrapped into it.
        if (!hardEnd(last) || hardEnd(before)) continue;
        const int shown = visible(last.start, last.end);
        if (shown == 0 || shown >= kShortest) continue;
        // Counted from the old break and not from last.start, because spaces dropped at the wrap
        // take up room again once they stand inside the joined line.
        float width = 0;
        for (std::size_t k = before.end; k < last.end; ++k) width += items[k].advance;
        // For "the quick brown " above "of", the walk goes back through "brown" to the space
        // before it, giving "the quick " above "brown of". Stopping at before.start + 1 keeps from
        // - 1 inside the upper line.
        for (std::size_t p = before.end; p > before.start + 1; --p) {
            // Characters from p - 1 down to the old break join the last line.
            const std::size_t from = p - 1;
            width += items[from].advance;
            if (width > maxW) break;
            if (!breaksAfter(from - 1)) continue;
            std::size_t begin = from;
            while (begin < last.end && !Visible(chars[begin]) && chars[begin].sprite < 0) ++begin;
            if (visible(begin, last.end) < kShortest || visible(before.start, from) < kShortest) continue;
            before.end = from;
            last.start = begin;
            break;
        }
    }
}
} // namespace

// For a single layout: it makes and drops its own buffers, where the overload below reuses the
// caller's.
TextLayout::Result TextLayout::Generate(const RichText::Parsed& text, Font& font, const Settings& s) {
    Result r;
    Workspace work;
    Generate(text, font, s, r, work);
    return r;
}

void TextLayout::Generate(const RichText::Parsed& text, Font& font, const Settings& s, Result& r, Workspace& work) {
    r.glyphs.clear();
    // A character's sprite field is an index into this list, so the result carries its own copy
    // and does not depend on the parsed text staying alive.
    r.sprites = text.sprites;
    r.lineCount = 0;
    r.width = r.height = 0;
    r.fits = true;
    const auto& chars = text.chars;
    const std::size_t n = chars.size();
    // Only the size of the scale matters here, so a mirrored, negative one loses its sign. A
    // non-finite one counts as 1.
    float ppu = std::isfinite(s.pixelsPerUnit) ? std::max(std::fabs(s.pixelsPerUnit), 1e-3f) : 1.0f;
    float spacing = std::isfinite(s.lineSpacing) ? std::clamp(s.lineSpacing, 0.0f, 100.0f) : 1.0f;
    std::vector<Item>& items = work.items;
    items.resize(n);
    GlyphAtlas& atlas = GlyphAtlas::Instance();
    // A second pass when the atlas filled up and was cleared while this text was being made.
    for (int pass = 0; pass < 2; ++pass) {
        // The uvs copied into items point into the atlas, so those taken before a clear can no
        // longer be relied on. The limit of two passes keeps a text too large for the atlas from
        // looping forever.
        std::uint64_t gen = atlas.generation();
        for (std::size_t i = 0; i < n; ++i) {
            const auto& c = chars[i];
            // Size 20 at 1.5 pixels per unit asks for 30-pixel glyphs. Advances and metrics from
            // here on are therefore in the box's pixels, not in canvas units.
            int px = static_cast<int>(std::lround(std::clamp(c.size * ppu, 1.0f, static_cast<float>(Font::kMaxPixelSize))));
            Item& it = items[i];
            // The workspace still holds items of an earlier text or pass, so each is reset before
            // it is filled.
            it = Item{};
            it.metrics = font.GetMetrics(px);
            if (c.sprite >= 0) {
                auto sp = SpriteAtlas::Default().Get(r.sprites[static_cast<std::size_t>(c.sprite)]);
                // An inline sprite is as tall as the font from descender to ascender. With 24 and
                // -6 that is 30, so a sprite twice as wide as high advances 60; an unknown name
                // takes a square.
                it.advance = (it.metrics.ascender - it.metrics.descender) * (sp ? sp->aspect() : 1.0f);
            } else if (c.cp == '\r' || c.cp == 0) {
                // carriage returns of CRLF texts take no room
            } else if (c.cp != '\n') {
                char32_t cp = c.cp == '\t' ? U' ' : c.cp;
                // With no glyph the item keeps a zero advance and an empty rectangle, so the
                // character takes no room.
                if (const Font::Glyph* g = font.GetGlyph(cp, px)) {
                    it.glyph = *g;
                    it.hasGlyph = true;
                    it.advance = g->advance;
                    if (!IsSpace(cp)) {
                        // A fallback face has its own proportions, so the middle is taken from the
                        // face that supplied the glyph.
                        const Font::Metrics face = g->font == &font ? it.metrics : FaceOf(font, g->font).GetMetrics(px);
                        it.middle = IsCJK(cp) ? face.ideographicMiddle : face.capHeight * 0.5f;
                    }
                }
            }
        }
        if (gen == atlas.generation()) break;
    }
    // Kerning between neighbours of the main face at one size goes into the left one's advance.
    for (std::size_t i = 1; i < n; ++i) {
        const Item &a = items[i - 1], &b = items[i];
        if (!a.hasGlyph || !b.hasGlyph || a.glyph.font != &font || b.glyph.font != &font || chars[i - 1].size != chars[i].size)
            continue;
        int px = static_cast<int>(std::lround(std::clamp(chars[i].size * ppu, 1.0f, static_cast<float>(Font::kMaxPixelSize))));
        // Put into the advance, kerning reaches line breaking and pen positions without further
        // care. It has to follow the measuring loop, as a second pass there resets the items.
        items[i - 1].advance += font.Kerning(chars[i - 1].cp, chars[i].cp, px);
    }

    std::vector<LineInfo>& lines = work.lines;
    lines.clear();
    auto addLine = [&lines](std::size_t a, std::size_t b) {
        LineInfo li;
        li.start = a;
        li.end = b;
        lines.push_back(li);
    };
    // The hundredth of a pixel absorbs rounding in the summed advances, so text exactly as wide as
    // its box stays on one line.
    const float maxW = s.box.width + 0.01f;
    // Whether a line may end after character i.
    auto breaksAfter = [&chars, n](std::size_t i) {
        const char32_t cp = chars[i].cp;
        const bool space = chars[i].sprite < 0 && IsSpace(cp);
        const bool nextCJK = i + 1 < n && chars[i + 1].sprite < 0 && IsCJK(chars[i + 1].cp);
        // Holds a closing mark to the character before it and an opening bracket to the one after
        // it. "漢。" gets no break in the middle, although an ideograph otherwise allows one. A
        // space overrides both rules.
        const bool kept = !space && ((i + 1 < n && chars[i + 1].sprite < 0 && NoLineStart(chars[i + 1].cp)) ||
                                     (chars[i].sprite < 0 && NoLineEnd(cp)));
        return !kept && (space || (chars[i].sprite < 0 && IsCJK(cp)) || nextCJK || chars[i].sprite >= 0);
    };
    // lastBreak is the latest index at which a new line could begin; while it equals start, the
    // current line has no break to fall back on.
    std::size_t start = 0, lastBreak = 0;
    float x = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = chars[i].cp;
        if (cp == '\n' && chars[i].sprite < 0) {
            addLine(start, i);
            // The newline belongs to no line, so two in a row leave an empty line whose start
            // equals its end.
            start = lastBreak = i + 1;
            x = 0;
            continue;
        }
        bool space = chars[i].sprite < 0 && IsSpace(cp);
        // A space never starts a wrap; it hangs over the edge instead. i > start leaves at least
        // one character on every wrapped line, so even a box narrower than a glyph makes progress.
        if (s.wrap && i > start && !space && x + items[i].advance > maxW) {
            std::size_t at = lastBreak > start ? lastBreak : i;
            addLine(start, at);
            start = at;
            while (start < i && chars[start].sprite < 0 && IsSpace(chars[start].cp)) ++start;
            lastBreak = start;
            x = 0;
            // The characters between the break and i have moved down, so the new line's width
            // starts with them.
            for (std::size_t k = start; k < i; ++k) x += items[k].advance;
            // The word carried over is itself too long for a line: break it here.
            if (start < i && x + items[i].advance > maxW) {
                addLine(start, i);
                start = lastBreak = i;
                x = 0;
            }
        }
        x += items[i].advance;
        if (breaksAfter(i)) lastBreak = i + 1;
    }
    // Runs even when start has reached n, so a text that ends in a newline gets an empty last
    // line. An empty text gets no lines.
    if (n > 0) addLine(start, n);
    if (s.wrap) AvoidWidows(chars, items, lines, maxW, breaksAfter);

    float total = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        LineInfo& li = lines[l];
        const std::size_t a = li.start, b = li.end;
        // An empty line takes the size of the character that ended it.
        std::size_t src = a < b ? a : std::min(a, n - 1);
        // For "A" and a newline the last line is 2..2, past the end of the characters, and src
        // becomes 1, the newline before it.
        if (a == b && a > 0 && a - 1 < n) src = a - 1;
        li.ascender = items[src].metrics.ascender;
        li.descender = items[src].metrics.descender;
        li.height = items[src].metrics.lineHeight;
        float w = 0, end = 0;
        // Stays negative until a glyph supplies a middle, which is how the fallback below knows
        // that none did.
        li.middle = -1;
        for (std::size_t k = a; k < b; ++k) {
            li.ascender = std::max(li.ascender, items[k].metrics.ascender);
            li.descender = std::min(li.descender, items[k].metrics.descender);
            li.height = std::max(li.height, items[k].metrics.lineHeight);
            li.middle = std::max(li.middle, items[k].middle);
            w += items[k].advance;
            // end stops at the last character that is not a space, so trailing spaces do not push
            // centred or right-aligned text aside.
            if (chars[k].sprite >= 0 || !IsSpace(chars[k].cp)) end = w;
        }
        // A line of sprites alone centres them; an empty one sits as a line of capitals would.
        const bool sprites = std::any_of(chars.begin() + static_cast<std::ptrdiff_t>(a), chars.begin() + static_cast<std::ptrdiff_t>(b),
                                         [](const RichText::Char& c) { return c.sprite >= 0; });
        if (li.middle < 0) li.middle = sprites ? (li.ascender + li.descender) * 0.5f : items[src].metrics.capHeight * 0.5f;
        li.width = end;
        // The last line is not stretched by the spacing: two lines of 30 at 1.5 come to 45 + 30 =
        // 75.
        total += li.height * (l + 1 < lines.size() ? spacing : 1.0f);
        r.width = std::max(r.width, li.width);
    }
    r.height = total;
    r.lineCount = static_cast<int>(lines.size());
    r.fits = r.width <= s.box.width + 0.5f && r.height <= s.box.height + 0.5f;

    // Needs the anchor values to run row by row, three to a row: value 5 gives column 2 and row 1.
    int col = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
    // y grows upwards, so top starts at the box's upper edge and drops by none, half or all of the
    // spare height. A box 100 high with 40 of text drops it by 0, 30 or 60.
    float top = s.box.y + s.box.height - (s.box.height - total) * (row * 0.5f);
    if (row == 1 && !lines.empty()) {
        // The first line's middle and the last one's, midway between them on the box's centre.
        float lastY = 0;
        for (std::size_t l = 0; l + 1 < lines.size(); ++l) lastY += lines[l].height * spacing;
        const float first = top - lines.front().ascender + lines.front().middle;
        const float last = top - lastY - lines.back().ascender + lines.back().middle;
        // With a single line first and last are equal, so its middle lands exactly on the box's
        // centre.
        top += s.box.y + s.box.height * 0.5f - (first + last) * 0.5f;
    }
    r.glyphs.reserve(n);
    float y = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const LineInfo& li = lines[l];
        // Every glyph of a line shares this baseline, set by the line's tallest ascender, so mixed
        // sizes stand level.
        float baseline = top - y - li.ascender;
        // For a line wider than the box the spare width is negative, so a centred line overhangs
        // both sides equally.
        float pen = s.box.x + (s.box.width - li.width) * (col * 0.5f);
        for (std::size_t k = li.start; k < li.end; ++k) {
            const Item& it = items[k];
            TextGlyph g;
            g.codepoint = chars[k].cp;
            g.color = chars[k].color;
            g.line = static_cast<int>(l);
            g.penX = pen;
            g.advance = it.advance;
            g.baseline = baseline;
            g.sprite = chars[k].sprite;
            if (g.sprite >= 0) {
                g.rect = {pen, baseline + li.descender, it.advance, li.ascender - li.descender};
                if (auto sp = SpriteAtlas::Default().Get(r.sprites[static_cast<std::size_t>(g.sprite)])) {
                    g.uvMin = sp->uvMin;
                    g.uvMax = sp->uvMax;
                }
            } else if (it.hasGlyph) {
                g.font = it.glyph.font;
                // bearingY is the height of the bitmap's top above the baseline and the rectangle
                // needs its bottom: 18 less a height of 22 puts it 4 below the baseline.
                g.rect = {pen + static_cast<float>(it.glyph.bearingX),
                          baseline + static_cast<float>(it.glyph.bearingY - it.glyph.height),
                          static_cast<float>(it.glyph.width), static_cast<float>(it.glyph.height)};
                g.uvMin = it.glyph.uvMin;
                g.uvMax = it.glyph.uvMax;
            }
            // Each character of the line is pushed, even one with nothing to draw, so whoever
            // draws the list must pass over empty rectangles as BuildQuads does.
            r.glyphs.push_back(g);
            pen += it.advance;
        }
        y += li.height * spacing;
    }
}

void Text::SetTextScale(float scale) { g_textScale = std::isfinite(scale) ? std::clamp(scale, 0.5f, 3.0f) : 1.0f; }
float Text::TextScale() { return g_textScale; }
int Text::Scaled(int size) { return static_cast<int>(std::lround(static_cast<float>(size) * g_textScale)); }

Font* Text::ActiveFont() {
    if (font) return font.get();
    // Fetched at the first need and kept for all labels without a font of their own. Layout and
    // FillKey both allow for a null result.
    static std::shared_ptr<Font> def = Font::Default();
    return def.get();
}

// Takes a snapshot of what the layout depends on. A new input must be added both here and in
// Matches, or changing it would leave the old glyphs on screen.
void Text::FillKey(Key& k) {
    k.text = text;
    k.font = ActiveFont();
    k.fallbacks.clear();
    if (k.font)
        for (auto& f : k.font->fallbackFonts) k.fallbacks.push_back(f.get());
    k.fontSize = fontSize;
    k.minSize = resizeTextMinSize;
    k.maxSize = resizeTextMaxSize;
    k.alignment = alignment;
    k.wrap = horizontalOverflow;
    k.lineSpacing = lineSpacing;
    k.rich = richText;
    k.bestFit = resizeTextForBestFit;
    k.color = color;
    k.box = Rect{};
    k.ppu = 0;
    if (RectTransform* rt = rectTransform()) {
        // Reads the last stored rectangle and scale. renderedText calls worldRect() beforehand;
        // BuildQuads and preferredWidth do not.
        k.box = rt->lastWorldRect();
        k.ppu = rt->lastWorldScale().x;
    }
    k.atlas = GlyphAtlas::Instance().generation();
    k.scale = g_textScale;
}

// Whether FillKey would fill in what `k` holds, without copying the text.
bool Text::Matches(const Key& k) {
    const Font* f = ActiveFont();
    if (k.font != f || k.text != text || k.fontSize != fontSize || k.minSize != resizeTextMinSize ||
        k.maxSize != resizeTextMaxSize || k.alignment != alignment || k.wrap != horizontalOverflow ||
        !(k.lineSpacing == lineSpacing) || k.rich != richText || k.bestFit != resizeTextForBestFit || k.color != color ||
        k.atlas != GlyphAtlas::Instance().generation() || !(k.scale == g_textScale))
        return false;
    if (f) {
        // Fallbacks are compared by pointer, as swapping one can change which face supplies a
        // glyph. Equal sizes keep the index below valid for both lists.
        if (f->fallbackFonts.size() != k.fallbacks.size()) return false;
        for (std::size_t i = 0; i < k.fallbacks.size(); ++i)
            if (f->fallbackFonts[i].get() != k.fallbacks[i]) return false;
    }
    RectTransform* rt = rectTransform();
    Rect box = rt ? rt->lastWorldRect() : Rect{};
    float ppu = rt ? rt->lastWorldScale().x : 0;
    return k.box == box && k.ppu == ppu;
}

// Overwrites the shared m_parsed, m_plain and m_work whatever `out` is, so a probe and the final
// layout cannot be under way at once.
void Text::Layout(float size, Rect box, float ppu, bool wrap, TextLayout::Result& out) {
    Font* f = ActiveFont();
    static const std::function<bool(std::string_view)> spriteExists = [](std::string_view n) {
        return SpriteAtlas::Default().Has(n);
    };
    RichText::Parse(text, size, color, richText, spriteExists, m_parsed);
    // Set before the font check, so the plain text is available even when there is no font.
    m_plain = m_parsed.plain;
    if (!f) {
        out.glyphs.clear();
        out.sprites.clear();
        out.lineCount = 0;
        out.width = out.height = 0;
        out.fits = true;
        return;
    }
    TextLayout::Settings s;
    s.box = box;
    s.pixelsPerUnit = ppu;
    s.alignment = alignment;
    s.wrap = wrap;
    s.lineSpacing = lineSpacing;
    TextLayout::Generate(m_parsed, *f, s, out, m_work);
}

void Text::Refresh() {
    if (m_valid && Matches(m_key)) return;
    // Stays false until the end, so an exception on the way cannot leave a half-made layout marked
    // as current.
    m_valid = false;
    FillKey(m_key);
    const Rect box = m_key.box;
    const float ppu = m_key.ppu;
    bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    const int authored = std::clamp(fontSize, static_cast<int>(RichText::kMinSize), static_cast<int>(RichText::kMaxSize));
    int size = std::clamp(Scaled(fontSize), static_cast<int>(RichText::kMinSize), static_cast<int>(RichText::kMaxSize));
    // Larger text grows a label as far as its box allows, never below its normal size.
    int lo = authored, hi = size;
    // A search is needed only when scaling enlarges the text. With fontSize 20 and a scale of 1.5,
    // 30 is tried first, and only if that does not fit is 20..30 searched.
    bool search = hi > lo && !resizeTextForBestFit;
    if (search) {
        Layout(static_cast<float>(hi), box, ppu, wrap, m_probe);
        search = !m_probe.fits;
    }
    if (resizeTextForBestFit) {
        // The two bounds may come in either order. Only the upper one is scaled; if a small scale
        // brings it below lo, the loop is skipped and lo is used.
        lo = std::clamp(std::min(resizeTextMinSize, resizeTextMaxSize), 1, 500);
        hi = std::clamp(Scaled(std::max(resizeTextMinSize, resizeTextMaxSize)), 1, 500);
        search = true;
    }
    if (search) {
        size = lo;
        // Halves the range to find the largest size that fits, taking it that smaller sizes fit as
        // well. In 20..30 with 26 the largest, it tries 25, 28, 26 and 27. If nothing fits, size
        // stays at the lower bound.
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            Layout(static_cast<float>(mid), box, ppu, wrap, m_probe);
            if (m_probe.fits) {
                size = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
    }
    m_bestFit = size;
    // Laid out again because the last probe may have been a size that did not fit.
    Layout(static_cast<float>(size), box, ppu, wrap, m_result);
    ++m_layouts;
    // Making the glyphs may itself have cleared the atlas. The generation FillKey stored would
    // then be out of date and the next Refresh would repeat the work.
    m_key.atlas = GlyphAtlas::Instance().generation();
    m_valid = true;
}

void Text::SetNumber(long long value, std::string_view suffix) {
    // Room enough: the longest long long takes 20 characters with its sign, and to_chars writes no
    // terminator.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    text.assign(digits, ec == std::errc() ? static_cast<std::size_t>(end - digits) : 0);
    text.append(suffix);
}

const std::string& Text::renderedText() {
    // The result is dropped; the call comes first because Refresh goes by the stored
    // lastWorldRect.
    if (RectTransform* rt = rectTransform()) rt->worldRect();
    Refresh();
    return m_plain;
}

const std::vector<TextGlyph>& Text::glyphs() {
    renderedText();
    return m_result.glyphs;
}

const std::vector<std::string>& Text::sprites() {
    renderedText();
    return m_result.sprites;
}

int Text::lineCount() {
    renderedText();
    return m_result.lineCount;
}

bool Text::fits() {
    renderedText();
    return m_result.fits;
}

int Text::bestFitSize() {
    renderedText();
    return m_bestFit;
}

float Text::preferredWidth() {
    // Has its own key and result buffer, so asking for the preferred size leaves the drawn glyphs
    // in m_result alone.
    if (!m_prefValid || !Matches(m_prefKey)) {
        m_prefValid = false;
        FillKey(m_prefKey);
        // Without a RectTransform the key's ppu is 0; the floor keeps the divisions below finite.
        float ppu = std::max(std::fabs(m_prefKey.ppu), 1e-3f);
        int size = std::clamp(Scaled(fontSize), 1, 500);
        // Measured without wrapping, the width is that of the longest line as written. It uses the
        // scaled fontSize, not the best-fit one.
        Layout(static_cast<float>(size), m_prefKey.box, ppu, false, m_probe);
        m_prefW = m_probe.width / ppu;
        // The height needs a second layout because it depends on how the text wraps in the present
        // box. Dividing by ppu returns to canvas units: 300 pixels at 1.5 are 200.
        Layout(static_cast<float>(size), m_prefKey.box, ppu, horizontalOverflow == HorizontalWrapMode::Wrap, m_probe);
        m_prefH = m_probe.height / ppu;
        m_prefValid = true;
    }
    return m_prefW;
}

float Text::preferredHeight() {
    // Called for its side effect: it brings m_prefH up to date along with the width.
    preferredWidth();
    return m_prefH;
}

void Text::BuildQuads(std::vector<UIQuad>& out) {
    Refresh();
    const std::string& spriteTexture = SpriteAtlas::Default().texture();
    // Corners run counter-clockwise from the bottom left, and the uvs must keep the same order or
    // the picture would be twisted.
    auto quad = [&](const TextGlyph& g, Vector2 shift, Color c) {
        UIQuad q;
        const Rect r{g.rect.x + shift.x, g.rect.y + shift.y, g.rect.width, g.rect.height};
        q.pos[0] = r.min();
        q.pos[1] = {r.x + r.width, r.y};
        q.pos[2] = r.max();
        q.pos[3] = {r.x, r.y + r.height};
        q.uv[0] = g.uvMin;
        q.uv[1] = {g.uvMax.x, g.uvMin.y};
        q.uv[2] = g.uvMax;
        q.uv[3] = {g.uvMin.x, g.uvMax.y};
        q.color = c;
        q.texture.assign(g.sprite >= 0 ? std::string_view(spriteTexture) : std::string_view("glyphs"));
        out.push_back(std::move(q));
    };
    const float edge = outlineWidth * std::fabs(m_key.ppu);
    if (outlineColor.a > 0 && edge > 0) {
        // Glyphs only: an inline sprite keeps its own colours and edge.
        const float d = edge * 0.7071f;
        // Eight copies around the glyph form the outline. The diagonal ones are shortened so that
        // all lie equally far out: an edge of 2 gives about 1.41 each way.
        const Vector2 shifts[] = {{edge, 0}, {-edge, 0}, {0, edge}, {0, -edge}, {d, d}, {-d, d}, {d, -d}, {-d, -d}};
        // All outline copies go into the list before any glyph, so when quads are drawn in order
        // no outline covers a neighbouring letter.
        for (const TextGlyph& g : m_result.glyphs) {
            if (g.rect.width <= 0 || g.rect.height <= 0 || g.sprite >= 0) continue;
            Color c = outlineColor;
            // The outline fades along with its glyph, so transparent text does not leave a solid
            // edge behind.
            c.a *= g.color.a;
            for (const Vector2& s : shifts) quad(g, s, c);
        }
    }
    for (const TextGlyph& g : m_result.glyphs)
        if (g.rect.width > 0 && g.rect.height > 0) quad(g, {0, 0}, g.color);
}

ENGINE_ENUM(TextAnchor) {
    type.Value("UpperLeft", TextAnchor::UpperLeft).Value("UpperCenter", TextAnchor::UpperCenter)
        .Value("UpperRight", TextAnchor::UpperRight).Value("MiddleLeft", TextAnchor::MiddleLeft)
        .Value("MiddleCenter", TextAnchor::MiddleCenter).Value("MiddleRight", TextAnchor::MiddleRight)
        .Value("LowerLeft", TextAnchor::LowerLeft).Value("LowerCenter", TextAnchor::LowerCenter)
        .Value("LowerRight", TextAnchor::LowerRight);
}
ENGINE_ENUM_NAMED(Text::HorizontalWrapMode, "Text.HorizontalWrapMode") {
    type.Value("Wrap", Text::HorizontalWrapMode::Wrap).Value("Overflow", Text::HorizontalWrapMode::Overflow);
}
ENGINE_COMPONENT(Text) {
    type.Base<Graphic>()
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("richText", &Text::richText)
        .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .Field("outlineColor", &Text::outlineColor)
        .Field("outlineWidth", &Text::outlineWidth)
        .Field("resizeTextMinSize", &Text::resizeTextMinSize)
        .Field("resizeTextMaxSize", &Text::resizeTextMaxSize);
}

} // namespace engine
