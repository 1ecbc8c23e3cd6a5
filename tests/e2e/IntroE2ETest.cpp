/*
 * Runs the real binary headless and checks what it traces and stores. The launches of one test
 * share a temporary data and cloud folder, so what one launch saves is what the next one starts
 * from. FrameOf turns the JSON trace lines on standard output into frame numbers whose order the
 * tests compare, and Local reads the stored preferences back through a separate --dump-prefs run,
 * which makes sense only after a Launch has written them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "RunBinary.h"

// The first start plays the intro while the frame rate is measured, then goes to the main menu
// and never plays it again.
namespace {

// The frame of the first trace event of this kind and name; -1 when there is none.
long long FrameOf(const std::string& out, const std::string& event, const std::string& name) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a line that is not JSON parses to a discarded value, which is no
        // object, so ordinary output between the trace lines is skipped.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("event", "") == event && j.value("name", "") == name)
            return j.value("frame", -1LL);
    }
    return -1;
}

class IntroE2E : public testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-intro-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    BinaryRun Launch(const std::string& frameMs) {
        return RunVorlen({"--headless", "--frames", "2400", "--trace", "--simulate-frame-ms", frameMs, "--data-dir",
                          root + "/data", "--cloud-dir", root + "/cloud"});
    }
    nlohmann::json Local() {
        BinaryRun r = RunVorlen({"--headless", "--data-dir", root + "/data", "--cloud-dir", root + "/cloud", "--dump-prefs"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.LastLine(), nullptr, false).value("local", nlohmann::json::object());
    }

    std::string root;
};

} // namespace

TEST_F(IntroE2E, AFreshStartPlaysTheIntroThenTheMainMenuAndTheNextLaunchSkipsIt) {
    BinaryRun first = Launch("16.667");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const long long introLoaded = FrameOf(first.out, "sceneLoaded", "Level_Intro");
    const long long menu = FrameOf(first.out, "menuPushed", "MENU_MAINMENU");
    ASSERT_GT(introLoaded, 0);
    ASSERT_GT(menu, introLoaded) << "the main menu comes only once the intro ends";
    EXPECT_GT(FrameOf(first.out, "sceneUnloaded", "Level_Intro"), introLoaded);

    const nlohmann::json saved = Local();
    EXPECT_EQ(saved.value("playerSettings_hasSeenIntro", -1), 1);
    EXPECT_EQ(saved.value("playerSettings_qualitySetting", -1), 0) << "a fast device keeps high quality";

    BinaryRun second = Launch("16.667");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // -1 is FrameOf's answer for an event that never occurred.
    EXPECT_EQ(FrameOf(second.out, "sceneLoaded", "Level_Intro"), -1);
    const long long menuAgain = FrameOf(second.out, "menuPushed", "MENU_MAINMENU");
    ASSERT_GT(menuAgain, 0);
    // With no intro before it, the menu must come at an earlier frame than in the first launch.
    EXPECT_LT(menuAgain, menu);
}

TEST_F(IntroE2E, ASlowDeviceEndsTheIntroWithLowerQuality) {
    BinaryRun r = Launch("40");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GT(FrameOf(r.out, "menuPushed", "MENU_MAINMENU"), 0);
    const nlohmann::json saved = Local();
    EXPECT_EQ(saved.value("playerSettings_hasSeenIntro", -1), 1);
    // The fast device stores 0, so a larger value is a lower quality; a missing key falls back to
    // -1 and fails.
    EXPECT_GT(saved.value("playerSettings_qualitySetting", -1), 0);
    EXPECT_EQ(saved.value("playerSettings_frameRateTarget", -1), 0);
}
