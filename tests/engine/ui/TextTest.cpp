/*
 * Checks how labels turn strings into placed glyphs: wrapping, alignment, fallback fonts, sprites,
 * outlines, size fitting and caching. Most tests make a label on the fixture's canvas, set its
 * fields and read glyphs, line counts or sizes, and a read must reflect the fields as they are
 * then. Expected positions come from font metrics or from calling the layout directly with the
 * same font. The text scale, the font's fallback list and the glyph atlas outlive a single label;
 * the fixture puts the first two back after a test, and the last test fills the third.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include "UITestUtil.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Font.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

namespace uitest {
namespace {

// Keeps the font, a copy of its fallback list and the canvas that MakeText puts labels on. A test
// may replace font, and EndOf then measures with the new one.
class TextFixture : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        font = Font::Default();
        ASSERT_TRUE(font) << "the UI font is not installed (scripts/setup.sh)";
        savedFallbacks = font->fallbackFonts;
        canvas = MakeCanvas();
    }
    // Also runs when SetUp stopped for want of a font, hence the null check. The scale is static
    // and would carry over into the next test.
    void TearDown() override {
        Text::SetTextScale(1);
        if (font) font->fallbackFonts = savedFallbacks;
        UIFixture::TearDown();
    }
    Text* MakeText(const std::string& s, Vector2 center, Vector2 size, int fontSize = 40) {
        RectTransform* rt = MakeRect(canvas, "Label", center, size);
        auto* t = rt->gameObject()->AddComponent<Text>();
        t->text = s;
        t->fontSize = fontSize;
        return t;
    }
    // Pen x where the glyph after index `i` starts, in a layout with no wrapping.
    float EndOf(const std::string& s, std::size_t i, int fontSize = 40) {
        // The box is far larger than the text and starts at x 0. The index counts glyphs and not
        // bytes, and one past the end throws.
        TextLayout::Settings st;
        st.box = {0, 0, 1e6f, 1e6f};
        st.wrap = false;
        auto r = TextLayout::Generate(RichText::Parse(s, static_cast<float>(fontSize), Color::white()), *font, st);
        return r.glyphs.at(i).penX + r.glyphs.at(i).advance;
    }
    std::shared_ptr<Font> font;
    std::vector<std::shared_ptr<Font>> savedFallbacks;
    Canvas* canvas = nullptr;
};

TEST_F(TextFixture, WrapsAtSpacesAndAlignsEachLine) {
    const std::string s = "aaa bbb ccc";
    // The 5 px of slack keep the second word on the first line; the assertion below makes sure the
    // third does not fit too.
    float w = EndOf(s, 6) + 5; // "aaa bbb" fits, "aaa bbb ccc" does not
    ASSERT_LT(w, EndOf(s, 10));
    Font::Metrics m = font->GetMetrics(40);
    struct Case {
        TextAnchor anchor;
        float h, v; // 0 start, 0.5 centre, 1 end
    } cases[] = {
        {TextAnchor::UpperLeft, 0, 0},     {TextAnchor::UpperCenter, 0.5f, 0},   {TextAnchor::UpperRight, 1, 0},
        {TextAnchor::MiddleLeft, 0, 0.5f}, {TextAnchor::MiddleCenter, 0.5f, 0.5f}, {TextAnchor::MiddleRight, 1, 0.5f},
        {TextAnchor::LowerLeft, 0, 1},     {TextAnchor::LowerCenter, 0.5f, 1},   {TextAnchor::LowerRight, 1, 1},
    };
    Text* t = MakeText(s, {500, 1000}, {w, 400});
    Rect box = t->rectTransform()->worldRect();
    for (const auto& c : cases) {
        t->alignment = c.anchor;
        const auto& g = t->glyphs();
        std::string what = "anchor " + std::to_string(static_cast<int>(c.anchor));
        ASSERT_EQ(t->lineCount(), 2) << what;
        // The space at the break keeps its glyph, so glyph indexes match string indexes: 6 is the
        // last 'b', 7 that space, 8 the first 'c'.
        ASSERT_EQ(g.size(), s.size()) << what;
        EXPECT_EQ(g[6].line, 0) << what;
        EXPECT_EQ(g[8].line, 1) << what;
        float line0 = g[6].penX + g[6].advance - g[0].penX, line1 = g[10].penX + g[10].advance - g[8].penX;
        // The free width is shared out by h: with 60 px left over, a line starts 0, 30 or 60 px
        // in. The space at the break is left out of the line's width.
        EXPECT_NEAR(g[0].penX - box.x, (box.width - line0) * c.h, 0.01f) << what;
        EXPECT_NEAR(g[8].penX - box.x, (box.width - line1) * c.h, 0.01f) << what;
        // At the top or bottom the block is the two line boxes: from the first line's ascender
        // down by two lines. In the middle, the lines' middles (half the cap height above each
        // baseline) lie evenly about the box's centre.
        float blockTop = g[0].baseline + m.ascender, blockBottom = blockTop - 2 * m.lineHeight;
        if (c.v != 0.5f) {
            // y grows upwards. With 300 px to spare, v = 0 leaves 0 above and 300 below the block,
            // and v = 1 the reverse.
            EXPECT_NEAR(box.y + box.height - blockTop, (box.height - 2 * m.lineHeight) * c.v, 0.01f) << what;
            EXPECT_NEAR(blockBottom - box.y, (box.height - 2 * m.lineHeight) * (1 - c.v), 0.01f) << what;
        } else {
            // With baselines at 520 and 480 and capitals 28 px high, the box's centre has to be at
            // 500 + 14 = 514.
            EXPECT_NEAR((g[0].baseline + g[8].baseline) * 0.5f + m.capHeight * 0.5f, box.y + box.height * 0.5f, 0.01f) << what;
        }
        EXPECT_NEAR(g[0].baseline - g[8].baseline, m.lineHeight, 0.01f) << what;
        // Glyph quads sit on their baseline: 'a' has no descender and reaches above it.
        EXPECT_GE(g[0].rect.y, g[0].baseline - 1) << what;
        EXPECT_GT(g[0].rect.y + g[0].rect.height, g[0].baseline + 10) << what;
    }
    t->lineSpacing = 2;
    EXPECT_NEAR(t->glyphs()[0].baseline - t->glyphs()[8].baseline, 2 * m.lineHeight, 0.01f);
    t->horizontalOverflow = Text::HorizontalWrapMode::Overflow;
    EXPECT_EQ(t->lineCount(), 1);
    t->text = "aaa\n\nbbb";
    // The empty line between the two breaks counts as a line.
    EXPECT_EQ(t->lineCount(), 3);
}

// A label in the middle of its box (a button's) has its letters' ink centred there, in Latin
// capitals and in Japanese, at every text size; the line box's room for accents and descenders
// does not push it down.
TEST_F(TextFixture, MiddleAlignedInkIsCentredInTheBox) {
    struct Case {
        const char* name;
        const char* text;
        int fontSize;
        float textScale;
    } cases[] = {
        {"capitals", "OPTIONS", 40, 1},       {"capitals at 150 %", "OPTIONS", 40, 1.5f},
        {"digits and a sign", "100 %", 36, 1}, {"Japanese", "設定", 40, 1},
        {"Japanese at 125 %", "設定", 40, 1.25f}, {"Japanese at 150 %", "言語を選ぶ", 40, 1.5f},
    };
    for (const Case& c : cases) {
        // Set before the label is made; at 1.5 a size of 40 becomes 60. The box is roomy enough
        // for the larger text.
        Text::SetTextScale(c.textScale);
        Text* t = MakeText(c.text, {500, 1000}, {600, 100}, c.fontSize);
        t->alignment = TextAnchor::MiddleCenter;
        const Rect box = t->rectTransform()->worldRect();
        float top = -1e9f, bottom = 1e9f;
        for (const TextGlyph& g : t->glyphs()) {
            // A space has no quad and would pull the ink's edges to its own position.
            if (g.rect.height <= 0) continue;
            top = std::max(top, g.rect.y + g.rect.height);
            bottom = std::min(bottom, g.rect.y);
        }
        // Fails when no glyph had ink, since the two bounds then keep their starting values of
        // -1e9 and 1e9.
        ASSERT_LT(bottom, top) << c.name;
        EXPECT_NEAR((top + bottom) * 0.5f, box.y + box.height * 0.5f, 1.0f)
            << c.name << ": ink " << bottom << ".." << top << " in " << box.y << ".." << box.y + box.height;
        Object::DestroyImmediate(t->gameObject());
    }
}

TEST_F(TextFixture, FitterSizesWrappedTextInTheSameUpdate) {
    Text* t = MakeText("several words that need a few lines", {500, 1000}, {200, 10}, 30);
    auto* fit = t->gameObject()->AddComponent<ContentSizeFitter>();
    fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    // Called once: within this update the text has to wrap at 200 px, the fitter has to turn the
    // line count into a height, and the glyphs have to move into the taller box. With 4 lines the
    // height is 4 line heights.
    canvas->UpdateLayout();
    Rect r = t->rectTransform()->worldRect();
    EXPECT_NEAR(r.width, 200, 1e-3f);
    EXPECT_GT(t->lineCount(), 2);
    Font::Metrics m = font->GetMetrics(30);
    EXPECT_NEAR(r.height, t->lineCount() * m.lineHeight, 0.01f);
    EXPECT_TRUE(std::all_of(t->glyphs().begin(), t->glyphs().end(), [&](const TextGlyph& g) { return g.baseline > r.y; }));
}

TEST_F(TextFixture, KerningPullsPairsTogether) {
    // DejaVu Sans, whose kerning pairs are known, with the UI font's fallbacks.
    auto dejavu = Resources::Load<Font>("ui/fonts/DejaVuSans");
    ASSERT_TRUE(dejavu);
    dejavu->fallbackFonts = savedFallbacks;
    font = dejavu;
    // Both measure the end of the 'A'. Kerning is taken out of the advance of the left glyph, so a
    // following 'V' makes it end earlier.
    float alone = EndOf("A", 0), kerned = EndOf("AV", 0);
    EXPECT_LT(kerned, alone - 1); // DejaVu Sans kerns "AV" by a few pixels at 40 px
    // Across faces (Latin then Japanese from the fallback) nothing is adjusted.
    EXPECT_FLOAT_EQ(EndOf("A\xE6\x97\xA5", 0), alone);
}

TEST_F(TextFixture, CarriageReturnsAndTabsDrawNoBoxes) {
    Text* t = MakeText("a\r\nb\tc", {500, 1000}, {1000, 400});
    const auto& g = t->glyphs();
    EXPECT_EQ(t->lineCount(), 2);
    // Six characters give five glyphs, because the line break has none. The indexes are a 0,
    // carriage return 1, b 2, tab 3, c 4.
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[1].rect.width, 0);  // '\r'
    EXPECT_EQ(g[3].rect.width, 0);  // '\t' as a space
    EXPECT_GT(g[3].advance, 0);
}

TEST_F(TextFixture, LongWordsBreakInsideAndNoLineIsWiderThanTheBox) {
    for (const char* s : {"abcdefghijklmnopqrstuvwxyz", "ab abcdefghijklmnopqrstuvwxyz", "i WWWWWWWWWW"}) {
        Text* t = MakeText(s, {500, 1000}, {150, 800});
        EXPECT_GT(t->lineCount(), 2) << s;
        Rect box = t->rectTransform()->worldRect();
        for (const auto& g : t->glyphs()) EXPECT_LE(g.penX + g.advance, box.x + box.width + 0.01f) << s;
        EXPECT_EQ(t->glyphs()[0].line, 0) << s;
    }
}

TEST_F(TextFixture, JapaneseRendersWithTheFallbackFontAndBreaksBetweenCharacters) {
    Text* t = MakeText("A日本語のテキスト", {500, 1000}, {2000, 200});
    const auto& g = t->glyphs();
    ASSERT_EQ(g.size(), 9u);
    EXPECT_EQ(g[0].font, font.get());
    ASSERT_FALSE(font->fallbackFonts.empty());
    const Font* fallback = font->fallbackFonts.front().get();
    EXPECT_NE(fallback->familyName().find("Noto"), std::string::npos) << fallback->familyName();
    for (std::size_t i = 1; i < g.size(); ++i) {
        EXPECT_EQ(g[i].font, fallback) << "glyph " << i;
        EXPECT_GT(g[i].rect.width, 10) << "glyph " << i;
        EXPECT_GT(g[i].rect.height, 10) << "glyph " << i;
    }
    // The glyph's pixels are in the atlas where its UVs point.
    const GlyphAtlas& atlas = GlyphAtlas::Instance();
    int x0 = static_cast<int>(g[1].uvMin.x * atlas.width()), x1 = static_cast<int>(g[1].uvMax.x * atlas.width());
    // Texture coordinates run upwards and atlas rows downwards, so v is flipped and uvMax.y gives
    // the top row: in an atlas 1000 rows high, 0.9 means row 100.
    int y0 = static_cast<int>((1 - g[1].uvMax.y) * atlas.height()), y1 = static_cast<int>((1 - g[1].uvMin.y) * atlas.height());
    int inked = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) inked += atlas.pixels()[static_cast<std::size_t>(y) * atlas.width() + x] > 128;
    EXPECT_GT(inked, 50);

    // sizeDelta is written directly, with no call on the label, so the next read has to notice the
    // new width itself. Nine glyphs in 130 px need three lines or more.
    t->rectTransform()->sizeDelta.x = 130;
    EXPECT_GE(t->lineCount(), 3);
    Rect box = t->rectTransform()->worldRect();
    for (const auto& gl : t->glyphs()) EXPECT_LE(gl.penX + gl.advance, box.x + box.width + 0.01f);

    // With no fallback the main face's missing-glyph box stands in.
    font->fallbackFonts.clear();
    // No field of the label has changed, just its font's list, and the cached layout still has to
    // give way. TearDown restores the list.
    EXPECT_EQ(t->glyphs()[1].font, font.get());
}

TEST_F(TextFixture, JapaneseLinesNeverStartWithAClosingMarkNorEndWithAnOpeningBracket) {
    // Every character is a break chance in Japanese except before 、。）ょっー and after （; the box holds three.
    const std::u32string text = U"タップするか、光がクリックと重なるまで（補正）を動かしてください。ちょっとー";
    std::string utf8;
    for (char32_t c : text) RichText::AppendUtf8(utf8, c);
    const std::u32string noStart = U"、。）ょっー", noEnd = U"（";
    int wrappedWidths = 0;
    // This tries 82 widths, so the line ends fall at many different places; more than 40 of them
    // must wrap, or the rules were hardly exercised.
    for (float width = 130; width <= 700; width += 7) {
        TextLayout::Settings st;
        st.box = {0, 0, width, 1e6f};
        st.wrap = true;
        auto r = TextLayout::Generate(RichText::Parse(utf8, 40, Color::white()), *font, st);
        ASSERT_EQ(r.glyphs.size(), text.size()) << width;
        if (r.glyphs.back().line > 0) ++wrappedWidths;
        for (std::size_t i = 1; i < text.size(); ++i) {
            // Two neighbours on different lines mark a break, and the rules apply to the
            // characters on either side of it. The '、' at index 6 must therefore stay with the 'か'
            // before it.
            if (r.glyphs[i].line == r.glyphs[i - 1].line) continue;
            EXPECT_EQ(noStart.find(text[i]), std::u32string::npos) << "a line starts with character " << i << " at width " << width;
            EXPECT_EQ(noEnd.find(text[i - 1]), std::u32string::npos) << "a line ends with character " << i - 1 << " at width " << width;
        }
    }
    EXPECT_GT(wrappedWidths, 40);
}

TEST_F(TextFixture, AWrappedParagraphNeverEndsOnALineOfOneOrTwoCharacters) {
    struct Case {
        const char* name;
        std::u32string text;
    } cases[] = {
        {"Japanese", U"チェックポイントから100回再開する。"},
        {"Japanese in two paragraphs", U"タップするか、光がクリックと重なるまで待つ。\n（補正）を動かしてください。"},
        {"English", U"Restart from a checkpoint 100 times a b"},
    };
    const std::u32string noStart = U"、。）ょっー", noEnd = U"（";
    for (const Case& c : cases) {
        std::string utf8;
        for (char32_t ch : c.text) RichText::AppendUtf8(utf8, ch);
        int wrapped = 0;
        for (float width = 200; width <= 900; width += 5) {
            TextLayout::Settings st;
            st.box = {0, 0, width, 1e6f};
            st.wrap = true;
            auto r = TextLayout::Generate(RichText::Parse(utf8, 40, Color::white()), *font, st);
            // Counts the characters other than spaces on each line, next to a flag for lines that
            // end a paragraph. The last line does so by definition; the others are marked on
            // meeting a '\n'.
            std::vector<int> shown(static_cast<std::size_t>(r.lineCount), 0);
            std::vector<bool> paragraphEnd(shown.size(), false);
            paragraphEnd.back() = true;
            std::size_t gi = 0; // a breaking '\n' has no glyph
            for (std::size_t i = 0; i < c.text.size(); ++i) {
                if (c.text[i] == U'\n') {
                    paragraphEnd[static_cast<std::size_t>(r.glyphs.at(gi - 1).line)] = true;
                    continue;
                }
                const TextGlyph& g = r.glyphs.at(gi++);
                // A space may hang past the box's edge at a break, so it is neither counted nor
                // held to the width.
                if (c.text[i] != U' ') {
                    ++shown[static_cast<std::size_t>(g.line)];
                    EXPECT_LE(g.penX + g.advance, width + 0.01f) << c.name << " at width " << width;
                }
                // gi has already moved on, so this glyph is gi - 1 and the one before it gi - 2. A
                // line begun by '\n' is exempt, since the layout had no choice there.
                if (gi < 2 || g.line == r.glyphs[gi - 2].line || c.text[i - 1] == U'\n') continue;
                EXPECT_EQ(noStart.find(c.text[i]), std::u32string::npos) << c.name << ": a line starts with " << i << " at " << width;
                EXPECT_EQ(noEnd.find(c.text[i - 1]), std::u32string::npos) << c.name << ": a line ends with " << i - 1 << " at " << width;
            }
            ASSERT_EQ(gi, r.glyphs.size()) << c.name;
            for (std::size_t l = 1; l < shown.size(); ++l) {
                // Applies to a paragraph's last line when the paragraph began on an earlier one; a
                // short paragraph on its own line is allowed. In the English case "a b" shows two
                // characters, so "times" has to come down with it, which makes seven.
                if (paragraphEnd[l] && !paragraphEnd[l - 1]) {
                    EXPECT_GE(shown[l], 3) << c.name << ": line " << l << " holds " << shown[l] << " at width " << width;
                }
            }
            if (r.lineCount > 1) ++wrapped;
        }
        EXPECT_GT(wrapped, 10) << c.name << ": too few widths wrap";
    }
}

TEST_F(TextFixture, SpriteTagIsAGlyphSizedQuadInline) {
    Text* t = MakeText("3 <sprite name=crown> x", {500, 1000}, {1000, 200});
    EXPECT_EQ(t->renderedText(), "3 \xEF\xBF\xBC x");
    const auto& g = t->glyphs();
    ASSERT_EQ(g.size(), 5u);
    ASSERT_EQ(t->sprites(), std::vector<std::string>{"crown"});
    Font::Metrics m = font->GetMetrics(40);
    const TextGlyph& sp = g[2];
    EXPECT_EQ(sp.sprite, 0);
    EXPECT_NEAR(sp.penX, g[1].penX + g[1].advance, 1e-3f);
    EXPECT_NEAR(sp.rect.x, sp.penX, 1e-3f);
    // The descender is negative, so the quad covers the full height from ascender to descender: 37
    // and -10 would make 47.
    EXPECT_NEAR(sp.rect.height, m.ascender - m.descender, 1e-3f);
    EXPECT_NEAR(sp.rect.width, sp.rect.height, 1e-3f); // the crown is square
    EXPECT_NEAR(sp.rect.y, sp.baseline + m.descender, 1e-3f);
    EXPECT_NEAR(g[4].penX, sp.penX + sp.advance + g[3].advance, 1e-3f);
    auto crown = SpriteAtlas::Default().Get("crown");
    ASSERT_TRUE(crown);
    EXPECT_EQ(sp.uvMin, crown->uvMin);
    std::vector<UIQuad> quads;
    canvas->CollectQuads(quads);
    ASSERT_EQ(quads.size(), 3u); // '3', the crown, 'x'; spaces draw nothing
    EXPECT_EQ(quads[1].texture, "ui/sprites.png");
    EXPECT_EQ(quads[0].texture, "glyphs");
}

TEST_F(TextFixture, OutlineDrawsShiftedDarkCopiesOfEachLetterUnderneath) {
    Text* t = MakeText("3 <sprite name=crown> x", {500, 1000}, {1000, 200});
    t->color = Color{1, 1, 1, 0.5f};
    t->outlineColor = Color{0, 0, 0, 0.8f};
    t->outlineWidth = 4;
    std::vector<UIQuad> quads;
    canvas->CollectQuads(quads);
    // Eight copies of '3' and of 'x' (the crown keeps its own edge), then the three quads.
    ASSERT_EQ(quads.size(), 16u + 3u);
    const Rect three = t->glyphs()[0].rect;
    float reach = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(quads[i].texture, "glyphs");
        // The outline's 0.8 times the text's 0.5 gives 0.4.
        EXPECT_NEAR(quads[i].color.a, 0.4f, 1e-4f) << "the outline fades with the text";
        EXPECT_EQ(quads[i].color.r, 0.0f);
        const float dx = quads[i].pos[0].x - three.x, dy = quads[i].pos[0].y - three.y;
        // Corner 0 matches the rectangle's x and y. The farthest copy has to lie 4 px away, and
        // the width check below shows that copies are moved and not enlarged.
        reach = std::max(reach, std::sqrt(dx * dx + dy * dy));
        EXPECT_NEAR(quads[i].pos[2].x - quads[i].pos[0].x, three.width, 1e-3f);
    }
    EXPECT_NEAR(reach, 4.0f, 1e-3f);
    EXPECT_EQ(quads[16].color.r, 1.0f) << "the letters come last, over their outline";
    EXPECT_EQ(quads[17].texture, "ui/sprites.png");

    t->outlineWidth = 0;
    quads.clear();
    canvas->CollectQuads(quads);
    EXPECT_EQ(quads.size(), 3u) << "no width, no outline";
}

TEST_F(TextFixture, BestFitPicksTheLargestSizeThatFits) {
    Text* t = MakeText("Best fit sizing of a label", {500, 1000}, {300, 90});
    t->resizeTextForBestFit = true;
    t->resizeTextMinSize = 8;
    t->resizeTextMaxSize = 120;
    int s = t->bestFitSize();
    // Strictly inside the range, so that the check of s + 1 below tests the box and not the limit
    // of 120.
    ASSERT_GT(s, 8);
    ASSERT_LT(s, 120);
    Rect box = t->rectTransform()->worldRect();
    auto fits = [&](int size) {
        TextLayout::Settings st;
        st.box = box;
        return TextLayout::Generate(RichText::Parse(t->text, static_cast<float>(size), Color::white()), *font, st).fits;
    };
    EXPECT_TRUE(fits(s));
    EXPECT_FALSE(fits(s + 1));
    for (const auto& g : t->glyphs()) EXPECT_LE(g.baseline, box.y + box.height);
    t->rectTransform()->sizeDelta = {10, 10};
    EXPECT_EQ(t->bestFitSize(), 8); // nothing fits: the minimum
}

// The player's text size: a label with room takes the whole scale, one in a tight box grows as far
// as the box allows and never below its normal size, best fit scales the top of its range.
TEST_F(TextFixture, TextScaleGrowsEachLabelAsFarAsItsBoxAllows) {
    struct Case {
        const char* name;
        Vector2 box;
        bool bestFit;
        float scale;
        int expected; // -1: between the normal size and the scaled one, the largest that fits
    };
    // Wide enough for the word at size 50, not at 60.
    const float tight = EndOf("Scaled", 5, 50) + 1;
    // 40 × 1.5 = 60 and 40 × 1.25 = 50 where the box has room. The box of 20 × 20 cannot hold even
    // size 40, which stays as the floor. Under best fit the scale raises the maximum from 40 to
    // 60.
    const Case cases[] = {
        {"roomy label at 150 %", {900, 300}, false, 1.5f, 60},
        {"roomy label at 125 %", {900, 300}, false, 1.25f, 50},
        {"normal size", {900, 300}, false, 1.0f, 40},
        {"tight label", {tight, 90}, false, 1.5f, -1},
        {"label that fits nothing", {20, 20}, false, 1.5f, 40},
        {"roomy best fit", {900, 300}, true, 1.5f, 60},
    };
    for (const Case& c : cases) {
        Text::SetTextScale(c.scale);
        Text* t = MakeText("Scaled", {500, 1000}, c.box);
        t->resizeTextForBestFit = c.bestFit;
        t->resizeTextMinSize = 20;
        t->resizeTextMaxSize = 40;
        const int size = t->bestFitSize();
        if (c.expected >= 0) {
            EXPECT_EQ(size, c.expected) << c.name;
        } else {
            EXPECT_GT(size, 40) << c.name;
            EXPECT_LT(size, 60) << c.name;
            EXPECT_TRUE(t->fits()) << c.name;
            t->rectTransform()->sizeDelta.x = 2000;
            EXPECT_EQ(t->bestFitSize(), 60) << c.name << ": a wider box takes the whole scale";
        }
        Object::Destroy(t->gameObject());
    }
    // The scale is still the 1.5 of the last row, so adding a row with another scale at the end
    // would break the next check.
    Text* t = MakeText("Scaled", {500, 1000}, {900, 300});
    EXPECT_EQ(t->bestFitSize(), 60);
    Text::SetTextScale(1);
    EXPECT_EQ(t->bestFitSize(), 40) << "a change of scale lays the label out again";
}

TEST_F(TextFixture, LayoutIsCachedUntilSomethingChanges) {
    Text* t = MakeText("cached", {500, 1000}, {400, 100});
    t->glyphs();
    int n = t->layoutCount();
    // With nothing changed, repeated updates must not add to the count, while below one changed
    // text and one changed width add one each.
    for (int i = 0; i < 5; ++i) canvas->UpdateLayout();
    t->glyphs();
    EXPECT_EQ(t->layoutCount(), n);
    t->text = "changed";
    canvas->UpdateLayout();
    EXPECT_EQ(t->layoutCount(), n + 1);
    t->rectTransform()->sizeDelta.x = 300;
    canvas->UpdateLayout();
    EXPECT_EQ(t->layoutCount(), n + 2);
    EXPECT_NEAR(t->preferredWidth(), EndOf("changed", 6), 0.01f);
}

// Random markup through the whole layout, with huge sizes that fill and clear the glyph atlas.
TEST_F(TextFixture, RandomRichTextLaysOutWithoutFailing) {
    const char* frags[] = {"<size=", "+40>", "-3>", "500>", "</size>", "<color=#FF0000>", "</color>", "<sprite name=",
                           "crown>", "ghost>", "\n", " ", "word", "\xE6\x97\xA5\xE6\x9C\xAC", "\xFF", "<", ">", "W"};
    std::mt19937 rng(99);
    Text* t = MakeText("", {540, 960}, {600, 400}, 20);
    for (int iter = 0; iter < 300; ++iter) {
        std::string s;
        int n = static_cast<int>(rng() % 16);
        // Many fragments are halves of tags, so joining them makes whole tags, broken ones and
        // nesting; "<size=" and "500>" together ask for size 500.
        for (int k = 0; k < n; ++k) s += frags[rng() % std::size(frags)];
        t->text = s;
        t->resizeTextForBestFit = rng() % 4 == 0;
        auto parsed = RichText::Parse(s, 20, Color::white(), true, [](std::string_view sprite) { return SpriteAtlas::Default().Has(sprite); });
        // A line break makes no glyph and comes off the expected count, so 10 characters with 2
        // breaks must give 8 glyphs.
        std::size_t breaks = std::count_if(parsed.chars.begin(), parsed.chars.end(), [](auto& c) { return c.cp == '\n' && c.sprite < 0; });
        ASSERT_EQ(t->glyphs().size(), parsed.chars.size() - breaks) << s;
        EXPECT_EQ(t->renderedText(), parsed.plain);
        for (const auto& g : t->glyphs()) ASSERT_TRUE(std::isfinite(g.rect.x) && std::isfinite(g.rect.y)) << s;
    }
}

} // namespace
} // namespace uitest

namespace uitest {
namespace {

TEST_F(TextFixture, FullGlyphAtlasIsClearedAndTheTextMadeAgain) {
    const GlyphAtlas& atlas = GlyphAtlas::Instance();
    // Scans the middle column of a glyph's place in the atlas for ink. Coordinates kept from
    // before a clear may point at an empty area, which this catches. Reading glyphs() anew gives
    // the label its chance to lay out again.
    auto inkedAtCentres = [&](Text* t) {
        for (const auto& gl : t->glyphs()) {
            int cx = static_cast<int>((gl.uvMin.x + gl.uvMax.x) * 0.5f * atlas.width());
            int y0 = static_cast<int>((1 - gl.uvMax.y) * atlas.height()), y1 = static_cast<int>((1 - gl.uvMin.y) * atlas.height());
            int inked = 0;
            for (int y = y0; y < y1; ++y) inked += atlas.pixels()[static_cast<std::size_t>(y) * atlas.width() + cx] > 0;
            EXPECT_GT(inked, 0) << "glyph " << static_cast<char>(gl.codepoint);
        }
    };
    std::uint64_t before = atlas.generation();
    // At 500 px about thirty glyphs fill the atlas.
    Text* a = MakeText("0123456789abcdefghijklmnopqrstuvwxyz", {540, 960}, {1e5f, 1e5f}, 500);
    Text* b = MakeText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", {540, 960}, {1e5f, 1e5f}, 500);
    a->horizontalOverflow = b->horizontalOverflow = Text::HorizontalWrapMode::Overflow;
    inkedAtCentres(a);
    inkedAtCentres(b);
    // The generation goes up when the atlas is cleared. It is compared with the earlier value and
    // not with a fixed number, since other tests use the same atlas.
    EXPECT_GT(atlas.generation(), before);
    inkedAtCentres(a); // made again after b cleared the atlas
}

} // namespace
} // namespace uitest
