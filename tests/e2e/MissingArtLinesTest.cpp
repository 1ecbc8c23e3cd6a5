/*
 * Feeds MissingArtLines a mixed log and checks that it keeps the lines about absent or unreadable
 * pictures, in their order, and drops the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "RunBinary.h"

TEST(MissingArtLines, NamesEveryLineThatTellsOfAMissingPictureAndNoOther) {
    // The last line has no newline, yet the expected text ends in one: every kept line comes back
    // terminated.
    const std::string err = "[info] screenshot out.png (1080x1920)\n"
                            "[warning] texture UI/Flags/de: no such file under the assets; drawn white\n"
                            "[error] Resources: missing resource \"UI/Achievements/ACHIEVEMENT_LEVEL1\"\n"
                            "autoplay: level 1: 10% after 300 frames (5.0 s)\n"
                            "[error] Sprite: /tmp/x.png is not a PNG file";
    EXPECT_EQ(MissingArtLines(err), "[warning] texture UI/Flags/de: no such file under the assets; drawn white\n"
                                    "[error] Resources: missing resource \"UI/Achievements/ACHIEVEMENT_LEVEL1\"\n"
                                    "[error] Sprite: /tmp/x.png is not a PNG file\n");
    EXPECT_EQ(MissingArtLines("[info] all well\n"), "");
    EXPECT_EQ(MissingArtLines(""), "");
}
