#pragma once
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"

// A fresh folder under the system temp dir, removed with everything in it afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vorlen-storage-XXXXXX").string();
        if (char* p = ::mkdtemp(tmpl.data())) path = p;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// Captures log lines for the life of the object.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view msg) {
            lines.push_back(std::string(engine::Log::LevelName(level)) + ": " + std::string(msg));
        });
    }
    ~LogCapture() { engine::Log::SetSink(nullptr); }
    int CountContaining(const std::string& text) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Files in dir whose names start with prefix.
inline std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& dir, const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
    return out;
}

// A tiny filesystem of its own (tmpfs, 64 KiB unless told), unmounted afterwards; path is
// empty when this process may not mount (not root, or no mount rights).
struct TinyFilesystem {
    TempDir dir;
    std::filesystem::path path;
    explicit TinyFilesystem(const std::string& size = "64k") {
        const auto target = dir / "tiny";
        std::filesystem::create_directories(target);
        if (::mount("tmpfs", target.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) path = target;
    }
    ~TinyFilesystem() {
        if (!path.empty()) ::umount2(path.c_str(), MNT_DETACH);
    }
    // Writes a ballast file until the filesystem is full.
    void Fill() const {
        std::FILE* f = std::fopen((path / "ballast").c_str(), "wb");
        if (!f) return;
        const std::string block(512, 'b');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    void Free() const { std::filesystem::remove(path / "ballast"); }
};

// Runs body in a child process and returns what it wrote to the pipe: a child may change its
// limits or its user without touching the test process.
inline std::string FromChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        const std::string out = body();
        ssize_t n = ::write(fds[1], out.data(), out.size());
        (void)n;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) out += " [child crashed]";
    return out;
}
