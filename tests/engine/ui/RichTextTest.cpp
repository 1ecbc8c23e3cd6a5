/*
 * Checks how marked-up text is turned into plain text, a list of characters with size and colour,
 * and a list of sprite names. A table covers size and sprite tags one by one, and further tests
 * take colours, interleaved tags, switched-off markup and broken UTF-8. Anything that is not a
 * valid tag has to come out as ordinary text instead of being dropped. The random test at the end
 * checks only what must hold for whatever input it makes: sizes within limits, and plain text that
 * matches the character list one to one.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/ui/RichText.h"

namespace {

using engine::Color;
using engine::RichText;

struct ParseCase {
    const char* input;
    const char* plain;
    std::vector<float> sizes; // per visible character, base size 20
    // Empty by default, so rows without sprites can leave it out.
    std::vector<std::string> sprites = {};
};

// A signed size is added to the enclosing size, and an unsigned one replaces it. A reduction stops
// at 60% of the enclosing size: −9 from 20 gives 12, not 11, and from 18 it gives 10.8. That floor
// does not bind an unsigned size, so 10 inside 20 stays 10. Closing a tag returns to the size
// outside it, while an unclosed one lasts to the end. A sprite counts as one character, though it
// takes three bytes in the plain text.
const ParseCase kCases[] = {
    {"plain", "plain", {20, 20, 20, 20, 20}},
    {"<size=30>big</size>x", "bigx", {30, 30, 30, 20}},
    {"<size=+10>a</size>", "a", {30}},
    {"<size=-5>a", "a", {15}},
    {"<size=-8>a", "a", {12}},
    {"<size=-9>a", "a", {12}},
    {"<size=-2><size=-9>a", "a", {10.8f}},
    {"<size=+4><size=+4>a</size>b</size>c", "abc", {28, 24, 20}},
    {"<size=-50>a", "a", {12}},
    {"<size=5><size=-50>a", "a", {3}},
    {"<size=99999999>a", "a", {500}},
    {"<size=1e99>a", "<size=1e99>a", std::vector<float>(12, 20)},
    {"<size=abc>a", "<size=abc>a", std::vector<float>(11, 20)},
    {"<size=>a", "<size=>a", std::vector<float>(8, 20)},
    {"<size=\"12\">a", "a", {12}},
    {"</size>a", "</size>a", std::vector<float>(8, 20)},
    {"<b>x</b>", "<b>x</b>", std::vector<float>(8, 20)},
    {"a<b", "a<b", {20, 20, 20}},
    {"<<size=30>>", "<>", {20, 30}},
    {"<size=30>abc", "abc", {30, 30, 30}},
    {"3 <sprite name=crown>", "3 \xEF\xBF\xBC", {20, 20, 20}, {"crown"}},
    {"<sprite name=\"diamond\"><sprite name=crown>", "\xEF\xBF\xBC\xEF\xBF\xBC", {20, 20}, {"diamond", "crown"}},
    {"<sprite name=>", "<sprite name=>", std::vector<float>(14, 20)},
    {"<sprite name=a/b>", "<sprite name=a/b>", std::vector<float>(17, 20)},
    {"<SIZE=10>a</Size>", "a", {10}},
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, PlainTextSizesAndSprites) {
    const ParseCase& c = GetParam();
    auto p = RichText::Parse(c.input, 20, Color::white());
    EXPECT_EQ(p.plain, c.plain);
    // The counts must match before the loop indexes both lists.
    ASSERT_EQ(p.chars.size(), c.sizes.size());
    for (std::size_t i = 0; i < c.sizes.size(); ++i) EXPECT_FLOAT_EQ(p.chars[i].size, c.sizes[i]) << "char " << i;
    EXPECT_EQ(p.sprites, c.sprites);
}

INSTANTIATE_TEST_SUITE_P(Table, Parse, ::testing::ValuesIn(kCases));

TEST(RichTextColor, TagsNamesAndHex) {
    struct C {
        const char* in;
        bool ok;
        Color want;
    } cases[] = {
        {"red", true, {1, 0, 0, 1}},       {"WHITE", true, {1, 1, 1, 1}},
        {"#00FF00", true, {0, 1, 0, 1}},   {"#00ff0080", true, {0, 1, 0, 128 / 255.0f}},
        {"\"#102030\"", true, {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1}},
        {"#GG0000", false, {}},            {"#12345", false, {}},
        {"nope", false, {}},               {"", false, {}},
    };
    for (const auto& c : cases) {
        Color got;
        ASSERT_EQ(RichText::ParseColor(c.in, got), c.ok) << c.in;
        // A rejected colour has no expected value, so what the output holds then is left
        // unchecked.
        if (!c.ok) continue;
        EXPECT_NEAR(got.r, c.want.r, 1e-5f) << c.in;
        EXPECT_NEAR(got.g, c.want.g, 1e-5f) << c.in;
        EXPECT_NEAR(got.b, c.want.b, 1e-5f) << c.in;
        EXPECT_NEAR(got.a, c.want.a, 1e-5f) << c.in;
    }
}

// Sizes and colours nest separately, so a closing tag ends the innermost tag of its own kind even
// when one of the other kind was opened later. The y at index 5 is therefore back at size 20 but
// still lime.
TEST(RichTextColor, NestingAndInterleavedClosers) {
    auto p = RichText::Parse("<color=red>r<color=#0000FF>b</color>r</color>w<size=10><color=lime>x</size>y", 20, Color::white());
    // The indices used below, up to 5, rely on this length.
    ASSERT_EQ(p.plain, "rbrwxy");
    auto is = [&](std::size_t i, Color c) { return p.chars[i].color == c; };
    EXPECT_TRUE(is(0, Color(1, 0, 0, 1)));
    EXPECT_TRUE(is(1, Color(0, 0, 1, 1)));
    EXPECT_TRUE(is(2, Color(1, 0, 0, 1)));
    EXPECT_TRUE(is(3, Color::white()));
    EXPECT_TRUE(is(5, Color(0, 1, 0, 1))); // </size> closes the size only
    EXPECT_FLOAT_EQ(p.chars[4].size, 10);
    EXPECT_FLOAT_EQ(p.chars[5].size, 20);
}

TEST(RichText, MarkupOffAndUnknownSpritesShowAsText) {
    EXPECT_EQ(RichText::Parse("<size=5>a", 20, Color::white(), false).plain, "<size=5>a");
    // Decides which sprite names exist. A tag with another name stays in the text and adds nothing
    // to the sprite list.
    auto known = [](std::string_view n) { return n == "crown"; };
    auto p = RichText::Parse("<sprite name=crown><sprite name=ghost>", 20, Color::white(), true, known);
    EXPECT_EQ(p.plain, "\xEF\xBF\xBC<sprite name=ghost>");
    EXPECT_EQ(p.sprites, std::vector<std::string>{"crown"});
}

TEST(RichText, InvalidUtf8BecomesReplacementCharacters) {
    // The second byte announces a two-byte character, but what follows is an ordinary parenthesis.
    // Only the broken byte is replaced and the parenthesis is kept, so one bad byte does not
    // swallow its neighbour.
    auto p = RichText::Parse(std::string("a\xC3\x28\xFF\xE6\x97\xA5", 7), 20, Color::white());
    std::vector<char32_t> cps;
    for (auto& c : p.chars) cps.push_back(c.cp);
    EXPECT_EQ(cps, (std::vector<char32_t>{'a', 0xFFFD, '(', 0xFFFD, 0x65E5}));
}

// Random markup fragments and bytes: the parser never fails, every size stays in range and
// the plain text decodes back to exactly the parsed characters.
TEST(RichText, RandomInputNeverBreaksIt) {
    const char* frags[] = {"<", ">", "/", "size=", "color=", "sprite name=", "<size=", "</size>", "</color>",
                           "<color=#", "FF", "+", "-", "9999999999", "1.5", "red", "\"", "crown", "<sprite",
                           "\n", " ", "\xE6\x97\xA5", "\xC3", "\x80", "abc", "<size=+3>", "<color=#00FF00AA>"};
    // A fixed seed makes every run try the same inputs, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 3000; ++iter) {
        std::string s;
        int n = static_cast<int>(rng() % 24);
        for (int k = 0; k < n; ++k) {
            // About one piece in five is a single byte of any value, zero included; the others are
            // fragments that often join into whole or half tags.
            if (rng() % 5 == 0) s += static_cast<char>(rng() % 256);
            else s += frags[rng() % std::size(frags)];
        }
        // Base sizes run from −100 to 599, so the limits checked below must hold even when the
        // caller's own size is zero or negative.
        auto p = RichText::Parse(s, static_cast<float>(rng() % 700) - 100, Color::white());
        std::size_t i = 0, count = 0;
        while (i < p.plain.size()) {
            // Moves i past the character it reads, which is what brings the loop to its end.
            char32_t cp = RichText::DecodeUtf8(p.plain, i);
            ASSERT_LT(count, p.chars.size()) << s;
            // A sprite index of 0 or more marks a sprite, which stands in the plain text as the
            // one placeholder character.
            EXPECT_EQ(cp, p.chars[count].sprite >= 0 ? RichText::kSpriteChar : p.chars[count].cp) << s;
            ++count;
        }
        ASSERT_EQ(count, p.chars.size()) << s;
        for (auto& c : p.chars) {
            ASSERT_GE(c.size, RichText::kMinSize) << s;
            ASSERT_LE(c.size, RichText::kMaxSize) << s;
            if (c.sprite >= 0) {
                // The index must point into the list of names found in the same text.
                ASSERT_LT(static_cast<std::size_t>(c.sprite), p.sprites.size());
            }
        }
    }
}

} // namespace
