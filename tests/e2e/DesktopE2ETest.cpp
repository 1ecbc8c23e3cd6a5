#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "RunBinary.h"
#include "XServer.h"

namespace {

// A private X server for the length of one test; the test is skipped where none is installed.
class DesktopE2E : public testing::Test {
protected:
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
    BinaryRun r = RunVorlen({"--frames", "20", "--data-dir", root + "/data"}, {"WAYLAND_DISPLAY"},
                            {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("window 540x960: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("running headless"), std::string::npos) << r.err;
    const auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["frames"], 20);
    EXPECT_EQ(j["reason"], "frames");
}

TEST_F(DesktopE2E, UnreachableDisplayFallsBackToHeadless) {
    BinaryRun r = RunVorlen({"--frames", "5", "--data-dir", root + "/data"}, {"WAYLAND_DISPLAY"},
                            {"DISPLAY=:1", "XAUTHORITY=/nonexistent", "SDL_VIDEODRIVER=x11"});
    // :1 may exist on a developer machine; only judge the run when it does not.
    if (std::filesystem::exists("/tmp/.X11-unix/X1")) GTEST_SKIP() << "display :1 exists here";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.LastLine(), nullptr, false)["frames"], 5);
}
