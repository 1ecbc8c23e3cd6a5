/*
 * Packs pictures into an atlas and checks the geometry, then checks that impossible pictures and
 * bad JSON descriptions are refused. Pack returns the atlas size and an ok flag and puts each
 * picture's position into the items it was given, so the tests read x and y from the vector they
 * passed in. ParseDescription is tested on its own, by the exact text of its error.
 */
#include <gtest/gtest.h>

#include "tools/svgart/AtlasPacker.h"

namespace {

using atlaspack::Item;

// Grows both boxes by the margin and compares strictly, so boxes that just touch do not overlap:
// with margin 0, one at x 2 of width 16 and one at x 18 are apart.
bool Overlap(const Item& a, const Item& b, int margin) {
    return a.x - margin < b.x + b.width + margin && b.x - margin < a.x + a.width + margin &&
           a.y - margin < b.y + b.height + margin && b.y - margin < a.y + a.height + margin;
}

TEST(AtlasPacker, EveryPictureLiesInsideWithItsMarginAndNoneOverlaps) {
    std::vector<Item> items;
    // Sizes follow from i alone, the same on each run: 16 by 16 first, then 53 by 69, never wider
    // than 135.
    for (int i = 0; i < 40; ++i) items.push_back({"p" + std::to_string(i), 16 + (i * 37) % 120, 16 + (i * 53) % 130});
    const int margin = 2;
    const atlaspack::Layout layout = atlaspack::Pack(items, 512, margin);
    ASSERT_TRUE(layout.ok);
    EXPECT_EQ(layout.width, 512);
    // Clears the lowest set bit: 512 leaves 0, while 768 would leave 512.
    EXPECT_EQ(layout.height & (layout.height - 1), 0) << "a power of two high";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& a = items[i];
        EXPECT_GE(a.x - margin, 0) << a.name;
        EXPECT_GE(a.y - margin, 0) << a.name;
        EXPECT_LE(a.x + a.width + margin, layout.width) << a.name;
        EXPECT_LE(a.y + a.height + margin, layout.height) << a.name;
        for (std::size_t k = i + 1; k < items.size(); ++k) EXPECT_FALSE(Overlap(a, items[k], 0)) << a.name << " " << items[k].name;
    }
}

TEST(AtlasPacker, APictureThatCannotBePlacedFailsThePack) {
    struct Case {
        const char* name;
        Item item;
    };
    const Case cases[] = {{"wider than the atlas", {"wide", 130, 10}}, {"no area", {"empty", 0, 10}}};
    for (const Case& c : cases) {
        // A picture that fits comes first, so the bad one has to fail the pack as a whole.
        std::vector<Item> items = {{"ok", 10, 10}, c.item};
        EXPECT_FALSE(atlaspack::Pack(items, 128, 2).ok) << c.name;
    }
}

TEST(AtlasPacker, TheDescriptionNamesItsFileAndTheFault) {
    struct Case {
        const char* text;
        const char* error; // empty: valid
    };
    const Case cases[] = {
        {R"({"pixelsPerUnit": 2, "borders": {"panel": [4, 4, 4, 4]}})", ""},
        {R"({})", ""},
        {R"([1, 2])", "atlas.json: not a JSON object"},
        {R"({"pixelsPerUnit": 0})", "atlas.json: \"pixelsPerUnit\" must be a positive number"},
        {R"({"borders": {"panel": [4, 4, 4]}})", "atlas.json: border of \"panel\" must be four whole numbers of 0 or more"},
        {R"({"borders": {"panel": [4, -1, 4, 4]}})", "atlas.json: border of \"panel\" must be four whole numbers of 0 or more"},
        {R"({"borders": 3})", "atlas.json: \"borders\" must map sprite names to [left, bottom, right, top]"},
    };
    for (const Case& c : cases) {
        std::string error;
        const atlaspack::Description d = atlaspack::ParseDescription(c.text, "atlas.json", error);
        EXPECT_EQ(error, c.error) << c.text;
        // "{}" is valid as well but sets no values to compare.
        if (!*c.error && std::string(c.text).find("panel") != std::string::npos) {
            EXPECT_FLOAT_EQ(d.pixelsPerUnit, 2);
            EXPECT_EQ(d.borders.at("panel"), (std::array<int, 4>{4, 4, 4, 4}));
        }
    }
}

} // namespace
