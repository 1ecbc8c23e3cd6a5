/*
 * Runs the real binary with scripted input and checks the pictures and captions it writes to disk.
 * The fixture gives each test its own temporary root holding the script, data, cloud and picture
 * folders. Headless tests go through Session and read the parsed trace, while the windowed test
 * starts the binary itself against a private X server. Picture sizes are compared only in builds
 * that have PNG support.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "ScreenPaths.h"
#include "SessionOutput.h"
#include "XServer.h"

#ifdef VORLEN_E2E_HAVE_PNG
#include <png.h>
#endif

namespace {

namespace fs = std::filesystem;


// Gives bare file names, sorted because directory iteration has no fixed order; a folder that does
// not exist gives an empty list, so the caller's size check fails instead of an exception being
// thrown.
std::vector<fs::path> Listed(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

#ifdef VORLEN_E2E_HAVE_PNG
// Width and height from the PNG's header; 0 × 0 when it is not one.
std::pair<int, int> PngSize(const fs::path& p) {
    const std::string b = ReadAll(p);
    // The height field ends at byte 23, so 24 bytes are the least that can be read below.
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    // Joins four bytes, highest first: 00 00 02 BC gives 2 * 256 + 188 = 700. The unsigned char
    // casts matter because a byte such as BC could otherwise be negative and its sign bits would
    // spoil the higher bytes.
    auto be = [&](std::size_t o) {
        return static_cast<int>((static_cast<unsigned char>(b[o]) << 24) | (static_cast<unsigned char>(b[o + 1]) << 16) |
                                (static_cast<unsigned char>(b[o + 2]) << 8) | static_cast<unsigned char>(b[o + 3]));
    };
    return {be(16), be(20)};
}
#endif

class ShareE2E : public testing::Test {
protected:
    std::string root;

    void SetUp() override {
#ifndef VORLEN_E2E_HAVE_GL_RENDERER
        GTEST_SKIP() << "the binary has no renderer to draw share pictures with";
#endif
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a string literal.
        char buf[] = "/tmp/vorlen-e2e-share-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        ASSERT_EQ(SeedSeenIntro(root + "/data", root + "/cloud"), "");
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when root is still empty and there
        // is nothing to remove.
        if (!root.empty()) fs::remove_all(root);
    }
    Output Session(const std::string& script, int frames, std::vector<std::string> extra = {}) {
        // The temporary stream closes at the end of this statement, so the script is completely on
        // disk before the binary starts.
        std::ofstream(root + "/script.txt") << script;
        std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--trace", "--script",
                                         root + "/script.txt", "--data-dir", root + "/data", "--cloud-dir", root + "/cloud",
                                         "--share-dir", root + "/pictures"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ParseOutput(RunVorlen(args));
    }
};

// Level 1 played to its end by the bot, then the end screen's share button: the first completion
// shares the brag picture, saved with its caption in the share folder.
TEST_F(ShareE2E, TheEndScreensShareButtonSavesTheBragPictureAndCaptionAfterAFinishedFirstLevel) {
    // The down, move and up lines are one upward swipe, finger 0 going from y 500 to 800 over four
    // frames. The wait names the same button as the tap after it, because that button belongs to
    // the end screen and is not there until the level is over.
    const std::string script = "200 tap " + kMenu + "LevelInfo/PlayButton\n"
                               "340 down 0 540 500\n341 move 0 540 600\n342 move 0 540 750\n343 up 0 540 800\n"
                               "400 wait " + kEnd + "Buttons/ShareButton\n"
                               "60 tap " + kEnd + "Buttons/ShareButton\n";
    const Output o = Session(script, 20000, {"--autoplay", "--until", "share"});
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
    ASSERT_EQ(Count(o, "share", "ShareLevelComplete"), 1) << o.run.err;
    nlohmann::json share;
    // Keeps the last share event; the count asserted above guarantees there is at least one, so
    // the fields read below exist.
    for (const auto& j : o.trace)
        if (j.value("event", "") == "share") share = j;
    EXPECT_EQ(share["result"], "saved");
    EXPECT_EQ(share["caption"], "I just beat First Steps #vorlen");
    // The notice holds only the part of the path after the last slash: a file "/x/pictures/a.png"
    // is announced as "Saved a.png".
    EXPECT_EQ(share["notice"], "Saved " + share["file"].get<std::string>().substr(share["file"].get<std::string>().rfind('/') + 1))
        << "no window, no clipboard";

    const std::vector<fs::path> files = Listed(root + "/pictures");
    // Has to be an ASSERT, since the lines below index both entries. Picture and caption share a
    // stem, so sorting puts ".png" at 0 and ".txt" at 1.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].string().starts_with("vorlen-level1-")) << files[0];
    EXPECT_EQ(files[0].extension(), ".png");
    EXPECT_EQ(files[1], fs::path(files[0]).replace_extension(".txt"));
    EXPECT_EQ(fs::path(share["file"].get<std::string>()).filename(), files[0]);
    EXPECT_EQ(ReadAll(root + "/pictures/" + files[1].string()), "I just beat First Steps #vorlen");
#ifdef VORLEN_E2E_HAVE_PNG
    EXPECT_EQ(PngSize(root + "/pictures/" + files[0].string()), std::make_pair(700, 700));
#endif
}

// F12, pressed by a script line, saves "Screen" + number + ".png" at three times the screen's
// size; a number already taken by an earlier session's file is passed over.
TEST_F(ShareE2E, F12SavesAScreenshotAtThreeTimesTheScreenWithoutOverwritingOne) {
    fs::create_directories(root + "/pictures");
    // The placeholder is plain text, so any overwrite would show in the comparison after the run.
    // Its folder is created first because ofstream does not make directories.
    std::ofstream(root + "/pictures/Screen0.png") << "an earlier screenshot";
    const Output o = Session("120 key F12\n", 130);
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
    EXPECT_EQ(Count(o, "screenshot", "Screen1.png"), 1) << o.run.err;
    EXPECT_EQ(ReadAll(root + "/pictures/Screen0.png"), "an earlier screenshot");
#ifdef VORLEN_E2E_HAVE_PNG
    // Three times 1080 by 1920.
    EXPECT_EQ(PngSize(root + "/pictures/Screen1.png"), std::make_pair(3240, 5760));
#endif
}

// In a window the picture is drawn with the window's own renderer and context.
TEST_F(ShareE2E, TheInviteButtonInAWindowSavesThePictureDrawnWithTheWindowsRenderer) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the GL driver and D-Bus keep memory past exit, which the leak checker reports";
#endif
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    // The server is a local object so that it outlives the run below; if it could not start, the
    // test is skipped, not failed.
    XServer server(90, 400);
    if (!server) GTEST_SKIP() << "Xvfb did not start";
    std::ofstream(root + "/script.txt") << "0 wait " + kMenu + "InviteButton\n30 tap " + kMenu + "InviteButton\n";
    // Session always passes --headless, so this run builds its own arguments. DISPLAY points at
    // the server started above, and SDL's dummy audio driver needs no sound device.
    const BinaryRun r = RunVorlen({"--frames", "100000", "--until", "share", "--trace", "--script", root + "/script.txt",
                                   "--data-dir", root + "/data", "--cloud-dir", root + "/cloud", "--share-dir",
                                   root + "/pictures"},
                                  {"WAYLAND_DISPLAY"}, {"DISPLAY=" + server.display(), "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Confirms that a window was really opened and drawn with OpenGL, without which the picture
    // checks would not cover the windowed path.
    EXPECT_NE(r.err.find("window 540x960: drawing with OpenGL"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("(caption copied)"), std::string::npos) << "the caption goes on the clipboard: " << r.out;
    const std::vector<fs::path> files = Listed(root + "/pictures");
    ASSERT_EQ(files.size(), 2u) << r.out;
    EXPECT_TRUE(files[0].string().starts_with("vorlen-invite-")) << files[0];
    EXPECT_EQ(ReadAll(root + "/pictures/" + files[1].string()), "Run to the beat: get Vorlen #vorlen");
#ifdef VORLEN_E2E_HAVE_PNG
    EXPECT_EQ(PngSize(root + "/pictures/" + files[0].string()), std::make_pair(700, 700));
#endif
}

} // namespace
