/*
 * Checks two static helpers of the audio offset popup: one turns tap errors in seconds into a
 * whole millisecond offset, the other turns such an offset into signed text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/ui/Popup_AudioOffset.h"

namespace {

struct TapsCase {
    const char* name;
    std::vector<float> errors; // seconds
    bool found;
    // Compared only when found is true, so the 0 in the last row is not checked.
    int offsetMs;
};

TEST(Popup_AudioOffset, TheMedianOfTheTapsBecomesTheOffset) {
    // Sorted, the middle two are both 0.03, which gives 30 ms; a mean would be dragged to about 89
    // ms by the 0.5.
    const std::vector<float> eight = {0.03f, 0.02f, 0.04f, 0.03f, 0.5f, 0.03f, 0.025f, 0.035f};
    const TapsCase cases[] = {
        {"a stray tap does not pull the median", eight, true, 30},
        {"an even count takes the middle two", {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f}, true, 45},
        {"early taps give a negative offset", {-0.02f, -0.021f, -0.019f, -0.02f, -0.02f, -0.022f, -0.018f, -0.02f}, true, -20},
        {"kept within the setting's range", {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}, true, 250},
        {"fewer than half the beats tapped: no offset", {0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f}, false, 0},
    };
    for (const TapsCase& c : cases) {
        int offset = 0;
        EXPECT_EQ(Popup_AudioOffset::OffsetFromTaps(c.errors, &offset), c.found) << c.name;
        if (c.found) { EXPECT_EQ(offset, c.offsetMs) << c.name; }
    }
}

TEST(Popup_AudioOffset, OffsetText) {
    EXPECT_EQ(Popup_AudioOffset::OffsetText(12), "+12 ms");
    EXPECT_EQ(Popup_AudioOffset::OffsetText(-5), "-5 ms");
    EXPECT_EQ(Popup_AudioOffset::OffsetText(0), "0 ms");
}

} // namespace
