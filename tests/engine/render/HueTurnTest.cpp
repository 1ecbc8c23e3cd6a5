/*
 * Checks TurnHue, which moves a colour towards the hue of a tint by a given amount. Colours are
 * split into a grey of equal luma and the offset from that grey: the offset's direction stands for
 * the hue and its length for the strength. The tests compare these parts before and after a turn,
 * and also cover the inputs that must leave the colour unchanged.
 */
#include "engine/render/HueTurn.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// Unpacks 0xRRGGBB into 0..1 channels with alpha 1: 0x84305E gives 132/255, 48/255 and 94/255.
Color Hex(unsigned rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1};
}

// The hue direction of a colour: its distance from its own grey, made unit length.
Color Direction(Color c) {
    // The colour must not be grey: its offset would have length 0 and the divisions below would
    // have no usable result.
    const float l = Luma(c);
    const Color d(c.r - l, c.g - l, c.b - l, 0);
    const float n = std::sqrt(d.r * d.r + d.g * d.g + d.b * d.b);
    return {d.r / n, d.g / n, d.b / n, 0};
}

float Dot(Color a, Color b) { return a.r * b.r + a.g * b.g + a.b * b.b; }

TEST(HueTurnTest, ATurnedColourKeepsItsBrightnessAndTakesTheHue) {
    struct Case {
        const char* what;
        unsigned colour, hue;
    };
    const Case cases[] = {
        {"a pink sky's top turned indigo", 0x1E0818, 0x2B3078},
        {"a pink horizon turned teal", 0x84305E, 0x1E5558},
        {"a bright pink frame turned teal, past what 0..1 holds", 0xFF93C4, 0x1E5558},
        {"a green pillar turned violet", 0x4E9A3A, 0x4A2F78},
        {"the lilac floor turned gold", 0xB9B4CC, 0x6E4C24},
        {"a level colour rim turned blue", 0xFF4F9A, 0x27406F},
    };
    for (const Case& c : cases) {
        const Color from = Hex(c.colour), hue = Hex(c.hue);
        const Color to = TurnHue(from, hue, 1);
        EXPECT_NEAR(Luma(to), Luma(from), 1e-4f) << c.what;
        for (float v : {to.r, to.g, to.b}) {
            EXPECT_GE(v, -1e-5f) << c.what;
            EXPECT_LE(v, 1 + 1e-5f) << c.what;
        }
        // Both directions have unit length, so the dot product is the cosine of the angle between
        // them; 0.999 allows about 2.6 degrees.
        EXPECT_GT(Dot(Direction(to), Direction(hue)), 0.999f) << c.what << ": the hue is the tint's";
        EXPECT_EQ(to.a, from.a) << c.what;
    }
}

TEST(HueTurnTest, WithinTheRangeTheStrengthOfColourIsKept) {
    // A dark pink turned teal stays inside 0..1, so it loses no colour.
    const Color from = Hex(0x84305E), to = TurnHue(from, Hex(0x1E5558), 1);
    // The length of the offset from grey, the same length that Direction divides away.
    auto strength = [](Color c) {
        const float l = Luma(c);
        return std::sqrt((c.r - l) * (c.r - l) + (c.g - l) * (c.g - l) + (c.b - l) * (c.b - l));
    };
    EXPECT_NEAR(strength(to), strength(from), 1e-4f);
}

TEST(HueTurnTest, NoTurnWithoutAnAmountOrAHue) {
    const Color from = Hex(0x84305E);
    struct Case {
        const char* what;
        Color hue;
        float amount;
    };
    // White and grey tints have no offset from their own luma, hence no hue to turn to, even at
    // the full amount of 1.
    const Case cases[] = {
        {"amount 0", Hex(0x1E5558), 0},
        {"a negative amount", Hex(0x1E5558), -1},
        {"a white tint", Color::white(), 1},
        {"a grey tint", Color(0.4f, 0.4f, 0.4f), 1},
    };
    for (const Case& c : cases) {
        const Color to = TurnHue(from, c.hue, c.amount);
        EXPECT_FLOAT_EQ(to.r, from.r) << c.what;
        EXPECT_FLOAT_EQ(to.g, from.g) << c.what;
        EXPECT_FLOAT_EQ(to.b, from.b) << c.what;
    }
    const Color half = TurnHue(from, Hex(0x1E5558), 0.5f), full = TurnHue(from, Hex(0x1E5558), 1);
    EXPECT_NEAR(half.g, (from.g + full.g) / 2, 1e-5f) << "halfway is halfway";
}

} // namespace
} // namespace engine
