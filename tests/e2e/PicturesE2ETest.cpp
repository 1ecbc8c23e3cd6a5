#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Pictures.h"
#include "RunBinary.h"

#if defined(VORLEN_E2E_HAVE_PNG) && defined(VORLEN_E2E_HAVE_GL_RENDERER)

namespace {

namespace fs = std::filesystem;

// The shipped levels, as the chart compiler made their scenes.
std::vector<int> ShippedLevels() {
    std::vector<int> levels;
    for (int n = 1; n <= 99; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "/scenes/Level_%02d.json", n);
        if (fs::exists(std::string(VORLEN_GENERATED_DIR) + name) || fs::exists(std::string(VORLEN_ASSETS_DIR) + name))
            levels.push_back(n);
    }
    return levels;
}

class PicturesE2E : public testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-pictures-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        ASSERT_EQ(SeedSeenIntro(root + "/data", root + "/cloud"), "");
    }
    void TearDown() override { fs::remove_all(root); }
    std::vector<std::string> Seen(std::vector<std::string> args) const {
        args.insert(args.end(), {"--data-dir", root + "/data", "--cloud-dir", root + "/cloud"});
        return args;
    }
    std::string root;
};

class LevelPicturesE2E : public PicturesE2E, public testing::WithParamInterface<int> {};

} // namespace

// Every shipped level drawn, with nothing drawn white and no resource missing (RunVorlen fails
// the test on such a line), and a world with more in it than a cleared screen.
TEST_P(LevelPicturesE2E, DrawsWithEveryPictureItNames) {
    const PictureRun r = RunForPictures(Seen({"--level", std::to_string(GetParam())}), {240});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.run.exitCode, 0) << r.run.err;
    EXPECT_GT(DistinctColours(r.at(240), Region::Top(0.6)), 40u);
}
INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelPicturesE2E, testing::ValuesIn(ShippedLevels()),
                         [](const testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param); });

// The first start plays the intro: its camera flies while the level assembles, so pictures a
// few seconds apart differ over the world, not only in a corner.
TEST(IntroPicturesE2E, PicturesAFewSecondsApartDiffer) {
    const PictureRun r = RunForPictures({}, {300, 480, 660});
    ASSERT_TRUE(r.ok()) << r.error;
    for (auto [a, b] : {std::pair{300, 480}, std::pair{480, 660}}) {
        EXPECT_GT(MeanDifference(r.at(a), r.at(b)), 3.0) << a << " and " << b;
        EXPECT_GT(ChangedFraction(r.at(a), r.at(b), Region::Whole(), 16), 0.1) << a << " and " << b;
    }
}

TEST_F(PicturesE2E, LowAndHighQualityPicturesOfTheSameFrameDiffer) {
    ASSERT_EQ(SeedPlayedSession(root + "/data", root + "/cloud"), "");
    std::vector<Picture> pictures;
    for (int quality : {0, 2}) {
        ASSERT_EQ(StorePrefInt(root + "/data", "playerSettings_qualitySetting", quality), "");
        const PictureRun r = RunForPictures(Seen({"--autoplay", "--level", "1"}), {420});
        ASSERT_TRUE(r.ok()) << r.error;
        pictures.push_back(r.at(420));
    }
    // The same run, bit for bit: only the drawing differs (rim, fog, light per pixel, glare).
    EXPECT_GT(MeanDifference(pictures[0], pictures[1]), 2.0);
    EXPECT_GT(ChangedFraction(pictures[0], pictures[1], Region::Whole(), 12), 0.05);
}

#endif
