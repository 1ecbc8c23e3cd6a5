#pragma once
// A private X server (Xvfb) for tests that open a window. Each test program searches its own
// range of display numbers, so programs running side by side rarely race for one.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class XServer {
public:
    // Tries display numbers from `first` (offset by the process id) up to `last`.
    XServer(int first, int last) {
        const int span = last - first;
        for (int n = first + static_cast<int>(getpid() % (span > 1 ? span / 2 : 1)); n < last && !m_pid; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            const std::string display = ":" + std::to_string(n);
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
            if (!started) return;
            // A server that lost the race for this number exits at once.
            bool alive = true;
            for (int i = 0; i < 100 && alive && !std::filesystem::exists(socket); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                alive = waitpid(pid, nullptr, WNOHANG) == 0;
            }
            if (alive && std::filesystem::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0) {
                m_pid = pid;
                m_display = display;
            } else if (alive) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~XServer() {
        if (m_pid) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", empty when no server started.
    const std::string& display() const { return m_display; }
    explicit operator bool() const { return m_pid != 0; }

    // Whether Xvfb is on the PATH at all.
    static bool Installed() {
        const char* path = std::getenv("PATH");
        const std::string p = path ? path : "";
        for (std::size_t start = 0; start <= p.size();) {
            std::size_t end = p.find(':', start);
            if (end == std::string::npos) end = p.size();
            if (access((p.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }

private:
    pid_t m_pid = 0;
    std::string m_display;
};
