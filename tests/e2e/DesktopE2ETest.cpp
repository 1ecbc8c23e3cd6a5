#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "RunBinary.h"

extern char** environ;

namespace {

bool FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    for (std::size_t start = 0; start <= p.size();) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        if (access((p.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A private X server for the length of one test; the test is skipped where none is installed.
class DesktopE2E : public testing::Test {
protected:
    void SetUp() override {
        if (!FindOnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        char buf[] = "/tmp/vorlen-e2e-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        root = buf;
        for (int n = 90 + static_cast<int>(getpid() % 100); n < 400 && !server; ++n) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            display = ":" + std::to_string(n);
            std::vector<std::string> a = {"Xvfb", display, "-screen", "0", "1024x1024x24", "-nolisten", "tcp", "-noreset"};
            std::vector<char*> argv;
            for (auto& s : a) argv.push_back(s.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const bool started = posix_spawnp(&pid, "Xvfb", &fa, nullptr, argv.data(), environ) == 0;
            posix_spawn_file_actions_destroy(&fa);
            if (!started) break;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // A server that lost the race for this number exits at once.
            bool alive = true;
            for (int i = 0; i < 100 && alive && !std::filesystem::exists(socket); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                alive = waitpid(pid, nullptr, WNOHANG) == 0;
            }
            if (alive && std::filesystem::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0) {
                server = pid;
            } else if (alive) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!server) GTEST_SKIP() << "Xvfb did not start";
    }
    void TearDown() override {
        if (server) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    std::string root, display;
    pid_t server = 0;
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
