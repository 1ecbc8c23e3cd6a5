// Counts every operator new of test_engine_ui; no other file of it includes this.
#include "CountingNew.h"

#include <string>
#include <vector>

#include "UITestUtil.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

namespace uitest {
namespace {

// Longer and shorter texts in turn, with and without sprites, nested tags and broken tags, so
// that reused storage has to shrink, grow and drop sprite names.
const char* const kTexts[] = {
    "<sprite name=crown> 3 <sprite name=diamond_with_a_long_name><color=red>x</color>",
    "plain",
    "<size=+4><size=+4>a</size>b</size>c<color=#00FF00>green and long enough to wrap twice</color>",
    "",
    "<sprite name=a>",
    "a<b <size=abc>x</size> \xE6\x97\xA5\xE6\x9C\xAC",
    "line one\nline two\n\nfour",
    "<color=blue><size=10>unclosed",
};

// Compares the plain text, the sprite names and then character by character, so a stale entry
// shows up with its index. The sizes are asserted first because the loop indexes both lists; that
// failure leaves this helper but not the test that called it.
void ExpectSameParse(const RichText::Parsed& got, const RichText::Parsed& want) {
    EXPECT_EQ(got.plain, want.plain);
    EXPECT_EQ(got.sprites, want.sprites);
    ASSERT_EQ(got.chars.size(), want.chars.size());
    for (std::size_t i = 0; i < want.chars.size(); ++i) {
        EXPECT_EQ(got.chars[i].cp, want.chars[i].cp) << "char " << i;
        EXPECT_EQ(got.chars[i].size, want.chars[i].size) << "char " << i;
        EXPECT_EQ(got.chars[i].color, want.chars[i].color) << "char " << i;
        EXPECT_EQ(got.chars[i].sprite, want.chars[i].sprite) << "char " << i;
    }
}

TEST(RichTextReuse, ParsingIntoUsedStorageGivesWhatAFreshParseGives) {
    RichText::Parsed reused;
    // In the second pass even the first text is parsed into storage that has held the others, here
    // right after the unclosed tags of the last one.
    for (int pass = 0; pass < 2; ++pass)
        for (const char* text : kTexts) {
            SCOPED_TRACE(text);
            RichText::Parse(text, 20, Color::white(), true, {}, reused);
            ExpectSameParse(reused, RichText::Parse(text, 20, Color::white()));
        }
}

// Holds the font and a canvas. When the font is missing, the assertion ends SetUp before the
// canvas is made and the test body is skipped.
class TextReuseTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        font = Font::Default();
        ASSERT_TRUE(font) << "the UI font is not installed (scripts/setup.sh)";
        canvas = MakeCanvas();
    }
    std::shared_ptr<Font> font;
    Canvas* canvas = nullptr;
};

TEST_F(TextReuseTest, LayingOutIntoUsedStorageGivesWhatAFreshLayoutGives) {
    TextLayout::Settings st;
    // The narrow box makes the longer texts wrap, and its corner away from the origin brings
    // offsets into the positions.
    st.box = {10, 20, 160, 300};
    st.alignment = TextAnchor::MiddleCenter;
    TextLayout::Result reused;
    TextLayout::Workspace work;
    for (int pass = 0; pass < 2; ++pass)
        for (const char* text : kTexts) {
            SCOPED_TRACE(text);
            // Both layouts read this one parse, so a difference between them points to the
            // carried-over result or workspace.
            const RichText::Parsed parsed = RichText::Parse(text, 24, Color::white());
            TextLayout::Generate(parsed, *font, st, reused, work);
            const TextLayout::Result fresh = TextLayout::Generate(parsed, *font, st);
            // Compared for exact equality, floats included: the same input has to go through the
            // same arithmetic whatever the storage held before.
            EXPECT_EQ(reused.lineCount, fresh.lineCount);
            EXPECT_EQ(reused.width, fresh.width);
            EXPECT_EQ(reused.height, fresh.height);
            EXPECT_EQ(reused.fits, fresh.fits);
            EXPECT_EQ(reused.sprites, fresh.sprites);
            ASSERT_EQ(reused.glyphs.size(), fresh.glyphs.size());
            for (std::size_t i = 0; i < fresh.glyphs.size(); ++i) {
                const TextGlyph &a = reused.glyphs[i], &b = fresh.glyphs[i];
                EXPECT_EQ(a.codepoint, b.codepoint) << "glyph " << i;
                EXPECT_EQ(a.rect, b.rect) << "glyph " << i;
                EXPECT_EQ(a.penX, b.penX) << "glyph " << i;
                EXPECT_EQ(a.line, b.line) << "glyph " << i;
                EXPECT_EQ(a.sprite, b.sprite) << "glyph " << i;
                EXPECT_EQ(a.font, b.font) << "glyph " << i;
            }
        }
}

// A label that a run rewrites while it plays, as the in-game percentage is: once it has shown
// each of its texts, showing them again lays it out again without touching the heap.
TEST_F(TextReuseTest, ALabelThatChangesAllocatesNothingOnceWarm) {
    struct Case {
        const char* name;
        bool bestFit, rich;
        std::vector<std::string> texts;
    };
    std::vector<std::string> percentages;
    for (int p = 0; p <= 100; ++p) percentages.push_back(std::to_string(p) + "%");
    const Case cases[] = {
        {"percentage", false, true, percentages},
        {"percentage fitted to its box", true, true, percentages},
        {"rich text with sprites", false, true,
         {"<sprite name=crown> 1 <color=yellow>of</color> 3", "<sprite name=crown> 2 <color=yellow>of</color> 3",
          "all <size=+6>three</size> crowns collected, a line long enough to wrap"}},
        {"markup shown as text", true, false, {"<b>12</b>", "<b>123456789012345678901234567890</b>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text* label = MakeRect(canvas, c.name, {300, 300}, {200, 60})->gameObject()->AddComponent<Text>();
        label->fontSize = 40;
        label->resizeTextForBestFit = c.bestFit;
        label->resizeTextMinSize = 10;
        label->resizeTextMaxSize = 40;
        label->richText = c.rich;
        for (const std::string& t : c.texts) { // warm: glyphs in the atlas, storage grown
            label->text = t;
            label->glyphs();
        }
        const int layouts = label->layoutCount();
        // Read last before the measured loop, since whatever ran earlier, such as building the
        // label and the trace, may allocate. The loop itself just sums a count and copies into a
        // string that has already held the longest text.
        const long before = testalloc::allocations.load();
        std::size_t glyphs = 0;
        for (const std::string& t : c.texts) {
            label->text = t;
            glyphs += label->glyphs().size();
        }
        EXPECT_EQ(testalloc::allocations.load() - before, 0);
        // Shows that the zero above does not come from a cached layout: "100%" ends the warm pass
        // and "0%" starts this one, so 101 percentages mean 101 new layouts, best fit included.
        EXPECT_EQ(label->layoutCount() - layouts, static_cast<int>(c.texts.size())) << "each text was laid out";
        EXPECT_GT(glyphs, 0u);
    }
}

TEST_F(TextReuseTest, SetNumberWritesTheValueAndSuffixInPlace) {
    struct Case {
        // The rows include both ends of long long. The lowest is written as a subtraction because
        // its digits alone do not fit the type, and it has no positive counterpart, so plain
        // negation would overflow.
        long long value;
        const char* suffix;
        const char* text;
    } cases[] = {
        {0, "%", "0%"},
        {42, "%", "42%"},
        {-7, "", "-7"},
        {100, " percent of the level completed", "100 percent of the level completed"},
        {9223372036854775807LL, "", "9223372036854775807"},
        {-9223372036854775807LL - 1, "!", "-9223372036854775808!"},
    };
    Text* label = MakeRect(canvas, "Number", {300, 300}, {400, 60})->gameObject()->AddComponent<Text>();
    for (const Case& c : cases) {
        label->SetNumber(c.value, c.suffix);
        EXPECT_EQ(label->text, c.text);
    }
    // The label's storage already holds the longest of them.
    const long before = testalloc::allocations.load();
    // The longest text has 34 characters, from the 100 row, so the others fit the same storage.
    // glyphs() is not called here, so the count is about writing the text.
    for (const Case& c : cases) label->SetNumber(c.value, c.suffix);
    EXPECT_EQ(testalloc::allocations.load() - before, 0);
}

} // namespace
} // namespace uitest
