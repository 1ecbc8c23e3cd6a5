/*
 * Opens the game in a real window on a private X server and checks the log, the result line and
 * the stored window state. The fixture starts a server for each test and hands out its display
 * name, which the windowed runs get through the environment. Covered are a plain windowed run, the
 * fallback to headless when no display answers, and the window's size, place and fullscreen state
 * across launches. The tests of remembered state rely on several runs sharing one data folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "XServer.h"

namespace {

// A private X server for the length of one test; the test is skipped where none is installed.
class DesktopE2E : public testing::Test {
protected:
    // A skip here leaves out the test body, but TearDown still runs, perhaps with no folder and no
    // server yet.
    void SetUp() override {
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        char buf[] = "/tmp/vorlen-e2e-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        server = std::make_unique<XServer>(90, 400);
        if (!*server) GTEST_SKIP() << "Xvfb did not start";
        display = server->display();
    }
    void TearDown() override {
        server.reset();
        // The root is still empty when SetUp skipped before making the folder.
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    std::string root, display;
    std::unique_ptr<XServer> server;
};

} // namespace

TEST_F(DesktopE2E, OpensTheWindowAndRunsFrames) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the GL driver and D-Bus keep memory past exit, which the leak checker reports";
#endif
    // SDL's dummy audio driver lets the run do without a sound device.
    BinaryRun r = RunVorlen({"--frames", "20", "--data-dir", root + "/data"}, {"WAYLAND_DISPLAY"},
                            {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("window 540x960: "), std::string::npos) << r.err;
    // A run that fell back to headless would also exit with 0 and count 20 frames, so the log has
    // to show that a window was really opened.
    EXPECT_EQ(r.err.find("running headless"), std::string::npos) << r.err;
    const auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["frames"], 20);
    EXPECT_EQ(j["reason"], "frames");
}

TEST_F(DesktopE2E, UnreachableDisplayFallsBackToHeadless) {
    // Forcing the x11 driver keeps SDL from finding another way to show a window. A missing
    // display is no error: the run still exits with 0 and plays its 5 frames.
    BinaryRun r = RunVorlen({"--frames", "5", "--data-dir", root + "/data"}, {"WAYLAND_DISPLAY"},
                            {"DISPLAY=:1", "XAUTHORITY=/nonexistent", "SDL_VIDEODRIVER=x11"});
    // :1 may exist on a developer machine; only judge the run when it does not.
    if (std::filesystem::exists("/tmp/.X11-unix/X1")) GTEST_SKIP() << "display :1 exists here";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.LastLine(), nullptr, false)["frames"], 5);
}

// F11 (here from a script, through the same input queue as the keyboard) toggles fullscreen;
// each launch opens the window as the last one left it.
TEST_F(DesktopE2E, WindowStateSurvivesARestart) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the GL driver and D-Bus keep memory past exit, which the leak checker reports";
#endif
    const std::string data = root + "/data", f11 = root + "/f11.txt";
    { std::ofstream(f11) << "10 key F11\n"; }
    // All sessions use the same data folder, so each launch finds the state the one before it
    // stored.
    auto session = [&](bool pressF11) {
        std::vector<std::string> args = {"--frames", "30", "--data-dir", data};
        if (pressF11) args.insert(args.end(), {"--script", f11});
        return RunVorlen(args, {"WAYLAND_DISPLAY"}, {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
    };
    // Reads the stored state through a separate run. "none" (nothing stored) and "unreadable" (no
    // JSON) contain no plus sign, so either one stops the test at the check for it below, with the
    // word in the message.
    auto stored = [&]() {
        const BinaryRun r = RunVorlen({"--dump-prefs", "--data-dir", data});
        const auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
        return j.is_object() ? j["local"].value("desktop_windowState", std::string("none")) : std::string("unreadable");
    };
    // The order matters, as each step starts from the state the last one left: F11 turns the
    // default window fullscreen, F11 again turns it back, and the third launch changes nothing.
    const struct {
        const char* name;
        bool pressF11;
        const char* opens;   // in the log of the launch; "" for the default window
        const char* leaves;  // the stored state after it, its place cut off
    } steps[] = {
        {"first launch, goes fullscreen", true, "", "540x960+ fullscreen"},
        {"opens fullscreen, leaves it", true, " fullscreen as it was left", "540x960+"},
        {"opens windowed at its place", false, "window 540x960 as it was left", "540x960+"},
    };
    std::string place;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const BinaryRun r = session(s.pressF11);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The first launch has nothing to remember, so its log must not claim that it does.
        if (*s.opens) EXPECT_NE(r.err.find(s.opens), std::string::npos) << r.err;
        else EXPECT_EQ(r.err.find("as it was left"), std::string::npos) << r.err;
        std::string state = stored();
        // "540x960+<x>+<y>[ fullscreen]": the place stays the same from launch to launch.
        const std::size_t plus = state.find('+'), space = state.find(' ');
        ASSERT_NE(plus, std::string::npos) << state;
        // Cuts out the place with its leading plus. In "540x960+12+34 fullscreen" the plus is at 7
        // and the space at 13, which gives "+12+34"; without a space the rest of the string is
        // taken.
        const std::string at = state.substr(plus, space == std::string::npos ? std::string::npos : space - plus);
        // The X server chooses where the first window goes, so that place is not known beforehand;
        // the first launch sets it and the later ones must match it.
        if (place.empty()) place = at;
        EXPECT_EQ(at, place) << state;
        // Removes the place but keeps the plus: "540x960+12+34 fullscreen" becomes "540x960+
        // fullscreen". This changes the string itself, so it comes after the other checks.
        EXPECT_EQ(state.replace(plus + 1, at.size() - 1, ""), s.leaves);
    }
}

// A remembered size and place open the window so; a damaged value says so and opens the default.
TEST_F(DesktopE2E, ARememberedWindowOpensAsItWasAndADamagedOneIsNamed) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the GL driver and D-Bus keep memory past exit, which the leak checker reports";
#endif
    const struct {
        const char* stored;
        const char* says;
        int width, height;
    } cases[] = {
        {"600x700+40+50", "window 600x700 as it was left (600x700+40+50)", 600, 700},
        {"600 by 700", "the remembered window state \"600 by 700\" is not readable (expected <width>x<height>)", 540, 960},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string data = root + "/data" + std::to_string(n++);
        // A short headless run comes first so that the player's data folder exists before a value
        // is stored in it.
        ASSERT_EQ(RunVorlen({"--headless", "--frames", "1", "--data-dir", data}).exitCode, 0);
        ASSERT_EQ(StorePrefText(data, "desktop_windowState", c.stored), "");
        const std::string shot = root + "/shot" + std::to_string(n) + ".png";
        const BinaryRun r = RunVorlen({"--frames", "10", "--data-dir", data, "--screenshot", shot}, {"WAYLAND_DISPLAY"},
                                      {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The log names the picture's real size, which shows that the window took the remembered
        // 600x700, or the default 540x960 for the damaged value, and did not merely report it.
        EXPECT_NE(r.err.find("screenshot " + shot + " (" + std::to_string(c.width) + "x" + std::to_string(c.height) + ")"),
                  std::string::npos)
            << "the picture has the window's size: " << r.err;
    }
}
