#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// One laid-out character: a glyph of the glyph atlas or an inline sprite, in screen pixels.
struct TextGlyph {
    char32_t codepoint = 0;
    Rect rect;                 // the quad; empty for blanks
    float penX = 0, advance = 0; // pen position and advance, for caret and placement checks
    float baseline = 0;
    Vector2 uvMin, uvMax;
    Color color;
    int line = 0;
    int sprite = -1;           // index into TextLayout::Result::sprites
    const Font* font = nullptr; // the face the glyph came from (a fallback for missing ones)
};

// Lays out parsed rich text in a box, in pixels. Lines break at spaces, between CJK characters,
// or inside a word that is wider than the box; '\n' always breaks. A sprite is a quad from the
// line's descender to its ascender, as wide as the sprite's aspect requires. A middle alignment
// centres the lines' middles (half the cap height; the ideographic centre for CJK) in the box,
// not their line boxes, which carry the accents' and descenders' room.
struct TextLayout {
    struct Settings {
        Rect box;                  // screen pixels
        float pixelsPerUnit = 1;   // sizes in the text are units; glyphs are made at size × this
        TextAnchor alignment = TextAnchor::UpperLeft;
        bool wrap = true;
        float lineSpacing = 1;
    };
    struct Result {
        std::vector<TextGlyph> glyphs;
        std::vector<std::string> sprites;
        int lineCount = 0;
        float width = 0, height = 0; // of the laid-out text, pixels
        bool fits = true;            // within the box (both axes)
    };
    // Working storage of one layout, kept by a caller that lays out again and again.
    struct Workspace {
        struct Item {
            float advance = 0;
            Font::Glyph glyph;
            bool hasGlyph = false;
            Font::Metrics metrics;
            float middle = -1; // above the baseline, where the glyph's script is centred; -1: none
        };
        struct LineInfo {
            std::size_t start = 0, end = 0; // [start, end) of the characters, a breaking '\n' left out
            float width = 0, ascender = 0, descender = 0, height = 0;
            float middle = 0; // above the baseline: the height a middle alignment centres
        };
        std::vector<Item> items;
        std::vector<LineInfo> lines;
    };
    static Result Generate(const RichText::Parsed& text, Font& font, const Settings& s);
    // The same into `out`, reusing its storage and that of `work`: a text no longer than one
    // laid out before with them allocates nothing.
    static void Generate(const RichText::Parsed& text, Font& font, const Settings& s, Result& out, Workspace& work);
};

// A text label. `text` may carry rich-text tags (see RichText) when richText is set. With
// resizeTextForBestFit the largest whole size between resizeTextMinSize and resizeTextMaxSize
// whose layout fits the rectangle is used (bestFitSize). Layout is redone only when the text,
// a setting, the rectangle or the glyph atlas changed.
class Text : public Graphic {
public:
    enum class HorizontalWrapMode { Wrap, Overflow };

    std::string text;
    std::shared_ptr<Font> font; // null: Font::Default()
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    float lineSpacing = 1;
    bool richText = true;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    // A dark edge drawn under the glyphs so that a label reads on any background: copies of each
    // glyph shifted by outlineWidth canvas units in eight directions, in outlineColor (times the
    // glyph's own alpha). Off while outlineColor is transparent or outlineWidth is 0.
    Color outlineColor{0, 0, 0, 0};
    float outlineWidth = 0;

    // Sets `text` to `value` in decimal followed by `suffix` ("42%"), formatted in place so that
    // a label updated every frame builds no temporary string.
    void SetNumber(long long value, std::string_view suffix = {});

    // The text as shown: tags applied and removed, sprites as U+FFFC.
    const std::string& renderedText();
    const std::vector<TextGlyph>& glyphs();
    const std::vector<std::string>& sprites();
    int lineCount();
    // The size laid out: with best fit the one chosen, else fontSize at the text scale (or as
    // much of it as fits).
    int bestFitSize();
    // Whether the laid-out text lies within its rectangle (with best fit: at the size chosen).
    bool fits();
    // Size of the text in canvas units: unwrapped width, height wrapped at the current width.
    float preferredWidth();
    float preferredHeight();
    // Times the layout has been made (tests and benchmarks).
    int layoutCount() const { return m_layouts; }

    // The player's text size: every label's fontSize and the top of its best-fit range are
    // multiplied by it (1 by default; clamped to 0.5..3). A label grows only as far as its box
    // allows and never below its normal size. Labels lay themselves out again when it changes.
    static void SetTextScale(float scale);
    static float TextScale();
    // `size` at the current text scale, rounded to a whole size.
    static int Scaled(int size);

    void BuildQuads(std::vector<UIQuad>& out) override;

protected:
    void Refresh() override;

private:
    Font* ActiveFont();
    // Lays the text out at `size` into `out`.
    void Layout(float size, Rect box, float ppu, bool wrap, TextLayout::Result& out);
    struct Key {
        std::string text;
        const Font* font = nullptr;
        std::vector<const Font*> fallbacks;
        int fontSize = 0, minSize = 0, maxSize = 0;
        TextAnchor alignment{};
        HorizontalWrapMode wrap{};
        float lineSpacing = 0;
        bool rich = false, bestFit = false;
        Color color;
        Rect box;
        float ppu = 0;
        std::uint64_t atlas = 0;
        float scale = 1;
        bool operator==(const Key&) const = default;
    };
    // Fills `k` in place, so that its storage is reused.
    void FillKey(Key& k);
    bool Matches(const Key& k);

    Key m_key;
    bool m_valid = false;
    TextLayout::Result m_result;
    // Storage reused by every layout, so that a label that changes allocates nothing once it
    // has been as long before.
    TextLayout::Result m_probe; // best-fit trials and preferred sizes
    RichText::Parsed m_parsed;
    TextLayout::Workspace m_work;
    std::string m_plain;
    int m_bestFit = 0;
    int m_layouts = 0;
    Key m_prefKey;
    float m_prefW = 0, m_prefH = 0;
    bool m_prefValid = false;
};

} // namespace engine
