/*
 * Runs the binary with --screenshot and --screenshot-at and checks the exit code, the messages on
 * stderr, the result line on stdout and the files left behind. The tests expect exit code 2 for a
 * picture refused before the run, and 1 for one that fails once the run has gone ahead. Build
 * macros pick the tests: with the GL renderer all but the last are built, without it only that
 * one. Without PNG support the picture contents go unchecked.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Pictures.h"
#include "RunBinary.h"
#include "XServer.h"


namespace {

// Gives each test its own folder and removes it afterwards. dataDir is only a path that nothing
// creates here, so a test can tell from its absence that the binary made no data.
class ScreenshotE2E : public testing::Test {
protected:
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-shot-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        dataDir = root + "/data";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root, dataDir;
};


// A private X server for one test; skipped where Xvfb is not installed.
class DesktopScreenshotE2E : public ScreenshotE2E {
protected:
    // The base goes first, so root exists for the test. GTEST_SKIP returns from here and keeps the
    // test body from running, but TearDown still follows; server may then be empty, and resetting
    // an empty pointer does nothing.
    void SetUp() override {
        ScreenshotE2E::SetUp();
        if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        server = std::make_unique<XServer>(500, 900);
        if (!*server) GTEST_SKIP() << "Xvfb did not start";
        display = server->display();
    }
    void TearDown() override {
        server.reset();
        ScreenshotE2E::TearDown();
    }
    std::string display;
    std::unique_ptr<XServer> server;
};

} // namespace

#ifdef VORLEN_E2E_HAVE_GL_RENDERER

TEST_F(DesktopScreenshotE2E, TheWindowDrawsWithTheRendererAndTakesAPictureOfItsSize) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the GL driver and D-Bus keep memory past exit, which the leak checker reports";
#endif
    const std::string file = root + "/window.png";
    // Only WAYLAND_DISPLAY is unset, and setEnv replaces an inherited DISPLAY, so the window opens
    // on the private server and not on the tester's desktop.
    BinaryRun r = RunVorlen({"--frames", "30", "--screenshot", file, "--data-dir", dataDir}, {"WAYLAND_DISPLAY"},
                            {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Headless runs exit with 0 too, so these two messages are what tell a drawn window from a
    // headless run.
    EXPECT_NE(r.err.find("window 540x960: drawing with OpenGL on "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("running headless"), std::string::npos) << r.err;
#ifdef VORLEN_E2E_HAVE_PNG
    Picture p;
    ASSERT_TRUE(LoadPicture(file, p)) << file;
    EXPECT_EQ(p.width, 540);
    EXPECT_EQ(p.height, 960);
#else
    EXPECT_TRUE(std::filesystem::exists(file));
#endif
}

TEST_F(ScreenshotE2E, AHeadlessRunOfLevelOneWritesAPictureOfTheScreen) {
    const std::string file = root + "/out.png";
    BinaryRun r = RunVorlen({"--headless", "--level", "1", "--frames", "300", "--screenshot", file, "--data-dir", dataDir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.LastLine(), nullptr, false)["frames"], 300) << r.out;
    EXPECT_NE(r.err.find("screenshot " + file + " (1080x1920)"), std::string::npos) << r.err;
#ifdef VORLEN_E2E_HAVE_PNG
    Picture p;
    ASSERT_TRUE(LoadPicture(file, p)) << file;
    // The headless screen is the phone-like 1080×1920 portrait.
    EXPECT_EQ(p.width, 1080);
    EXPECT_EQ(p.height, 1920);
    std::set<unsigned> colours;
    // Packs red, green and blue into one number and leaves alpha out: 255, 128, 0 becomes
    // 0xFF8000. The i + 3 bound keeps a cut-off last pixel from being read.
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        colours.insert(static_cast<unsigned>(p.rgba[i]) << 16 | static_cast<unsigned>(p.rgba[i + 1]) << 8 | p.rgba[i + 2]);
    // Sky, ground, pillars, the UI's buttons and text: far more than a cleared screen.
    EXPECT_GT(colours.size(), 20u);
#else
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
#endif
}

TEST_F(ScreenshotE2E, APictureThatCannotBeTakenIsRefusedBeforeTheRun) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> env;
        std::string message;
    };
    const Case cases[] = {
        {"missing folder", root + "/no/such/out.png", {}, "vorlen: --screenshot: the folder '" + root + "/no/such' does not exist"},
        {"a folder", root, {}, "vorlen: --screenshot: '" + root + "' is a folder"},
        // No EGL driver at all: libglvnd finds no vendor to load.
        {"no EGL", root + "/out.png", {"__EGL_VENDOR_LIBRARY_FILENAMES=" + root + "/none.json"},
         "vorlen: --screenshot: no offscreen OpenGL context: "},
    };
    for (const Case& c : cases) {
        BinaryRun r = RunVorlen({"--headless", "--level", "1", "--frames", "30", "--screenshot", c.file, "--data-dir", dataDir},
                                {"DISPLAY", "WAYLAND_DISPLAY"}, c.env);
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.what << ": no run, no result line";
        // The cases share dataDir, so one that created it would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(dataDir)) << c.what << ": nothing is created";
        EXPECT_FALSE(std::filesystem::exists(root + "/out.png")) << c.what;
    }
}

TEST_F(ScreenshotE2E, APictureThatCannotBeWrittenFailsTheRunNamingTheFile) {
    // /dev/full opens but takes no bytes, whoever runs the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // The path exists and is no folder, so it is not refused before the run and the error shows
    // only when the bytes are written. That makes it exit code 1, not 2.
    BinaryRun r = RunVorlen({"--headless", "--frames", "5", "--screenshot", "/dev/full", "--data-dir", dataDir});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("vorlen: --screenshot: /dev/full: writing failed"), std::string::npos) << r.err;
    // The run itself still ends with its result line.
    EXPECT_TRUE(nlohmann::json::parse(r.LastLine(), nullptr, false).is_object()) << r.out;
}

#ifdef VORLEN_E2E_HAVE_PNG
TEST_F(ScreenshotE2E, ASeriesWritesOnePicturePerListedFrameInOneRun) {
    const std::string dir = root + "/shots", last = root + "/last.png";
    // 240 is listed before 60, yet both are written. It is also the last frame of the run, which
    // lets its picture be compared with the one from --screenshot.
    BinaryRun r = RunVorlen({"--headless", "--level", "1", "--frames", "240", "--screenshot-at", "240,60", dir, "--screenshot",
                             last, "--data-dir", dataDir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("screenshots 2 in " + dir), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted. Frame numbers are padded to six
    // digits, 60 giving 000060, and the exact list also fails on a stray file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-000060.png", "frame-000240.png"}));
    Picture early, late, end;
    ASSERT_TRUE(LoadPicture(dir + "/frame-000060.png", early));
    ASSERT_TRUE(LoadPicture(dir + "/frame-000240.png", late));
    ASSERT_TRUE(LoadPicture(last, end));
    EXPECT_EQ(early.width, 1080);
    EXPECT_EQ(early.height, 1920);
    // The listed last frame is the frame --screenshot takes; the early one is another moment.
    EXPECT_EQ(MeanDifference(late, end), 0.0);
    EXPECT_GT(MeanDifference(early, late), 0.5);
}
#endif

TEST_F(ScreenshotE2E, ASeriesThatEndsBeforeAListedFrameFailsNamingIt) {
    // The run stops at 20, so frame 10 is written while 30 and 40 are not reached. The message
    // names both, and the picture already taken stays.
    BinaryRun r = RunVorlen({"--headless", "--frames", "20", "--screenshot-at", "10,30,40", root + "/shots", "--data-dir", dataDir});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("vorlen: --screenshot-at: the run ended after frame 20, before frame 30,40"), std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::exists(root + "/shots/frame-000010.png"));
    EXPECT_TRUE(nlohmann::json::parse(r.LastLine(), nullptr, false).is_object()) << r.out;
}

TEST_F(ScreenshotE2E, ASeriesFolderThatCannotBeMadeIsRefusedBeforeTheRun) {
    // /dev/null is a device, so no folder can be made below it, not even by root.
    BinaryRun r = RunVorlen({"--headless", "--frames", "5", "--screenshot-at", "1", "/dev/null/shots", "--data-dir", dataDir});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("vorlen: cannot create the --screenshot-at folder '/dev/null/shots'"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

#else

// Built only without the GL renderer, where the flag is still recognised but refused with exit
// code 2.
TEST_F(ScreenshotE2E, WithoutTheRendererTheFlagIsNotAvailable) {
    BinaryRun r = RunVorlen({"--headless", "--screenshot", root + "/out.png", "--data-dir", dataDir});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("vorlen: --screenshot is not available in this build"), std::string::npos) << r.err;
}

#endif
