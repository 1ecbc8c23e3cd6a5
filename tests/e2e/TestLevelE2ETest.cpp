#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunBinary.h"
#include "SessionOutput.h"

// `--level test` opens the test level as Play opens a level: its scene beside the start-up
// scene and the in-game menu in; a swipe up starts the run on it.
namespace {

TEST(TestLevelE2E, LevelTestPlaysTheTestLevel) {
    char buf[] = "/tmp/vorlen-e2e-testlevel-XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string root = buf, data = root + "/data", cloud = root + "/cloud";
    ASSERT_EQ(SeedSeenIntro(data, cloud), "");
    {
        std::FILE* f = std::fopen((root + "/up.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("200 down 0 540 500\n201 move 0 540 600\n202 move 0 540 750\n203 up 0 540 800\n", f);
        std::fclose(f);
    }
    Output o = ParseOutput(RunVorlen({"--headless", "--level", "test", "--frames", "420", "--trace", "--script",
                                      root + "/up.txt", "--data-dir", data, "--cloud-dir", cloud}));
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
    EXPECT_GE(Traced(o, "sceneLoaded", "Level_Test"), 0) << o.run.out;
    EXPECT_GE(Traced(o, "menuShown", "MENU_INGAME"), 0);
    EXPECT_GE(Traced(o, "state", "playing"), 200) << o.run.out;
    EXPECT_FALSE(Events(o, "beat").empty());
    EXPECT_EQ(o.result["scenes"].dump().find("Level_Test") != std::string::npos, true) << o.result.dump();

    // A name without a level scene is refused, naming the scene it looked for.
    BinaryRun bad = RunVorlen({"--headless", "--level", "nosuch", "--frames", "10", "--data-dir", data, "--cloud-dir", cloud});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("no level scene \"Level_Nosuch\""), std::string::npos) << bad.err;
    std::filesystem::remove_all(root);
}

// A catalogue level opened with `--level N` after the intro keeps its own background: the
// main menu's page of the last level played does not bring that level's back afterwards.
TEST(TestLevelE2E, ACatalogueLevelKeepsItsOwnBackground) {
    char buf[] = "/tmp/vorlen-e2e-levelbg-XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string root = buf, data = root + "/data", cloud = root + "/cloud";
    ASSERT_EQ(SeedSeenIntro(data, cloud), "");
    Output o = ParseOutput(
        RunVorlen({"--headless", "--level", "8", "--frames", "300", "--trace", "--data-dir", data, "--cloud-dir", cloud}));
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
    EXPECT_GE(Traced(o, "sceneLoaded", "Background_08"), 0) << o.run.out;
    EXPECT_EQ(Count(o, "sceneLoaded", "Background_01"), 0) << "level 1's background came in over level 8";
    const std::string scenes = o.result["scenes"].dump();
    EXPECT_NE(scenes.find("Background_08"), std::string::npos) << scenes;
    EXPECT_NE(scenes.find("Level_08"), std::string::npos) << scenes;
    std::filesystem::remove_all(root);
}

} // namespace
