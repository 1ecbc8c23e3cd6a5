/*
 * Helpers that prepare folders, check file names, move damaged database files out of the way, and
 * read or replace whole files. They share no state, and report failure through the return value,
 * several with a reason in an optional why.
 */
#include <random>
#include <cstdint>
#include <chrono>
#include "platform/storage/StorageFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace storage {

// An existing folder is accepted first, so creation is tried only when nothing has that name. The
// folder is looked at again afterwards, and a failure without a system error gets a fixed text.
bool EnsureDirectory(const fs::path& dir, std::string* why) {
    std::error_code ec;
    if (dir.empty()) {
        if (why) *why = "no folder given";
        return false;
    }
    if (fs::is_directory(dir, ec)) return true;
    if (fs::exists(dir, ec)) {
        if (why) *why = "exists and is not a folder";
        return false;
    }
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        if (why) *why = ec ? ec.message() : std::string("could not be created");
        return false;
    }
    return true;
}

fs::path FileInside(const fs::path& dir, const std::string& name) {
    // Only the exact names "." and ".." are refused, so "a..b" passes. A NUL is refused because
    // system calls would end the name there.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return {};
    return dir / name;
}

namespace {

// Fixed width and largest unit first, so the names sort by time; the 16 characters fit well within
// buf.
std::string UtcStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

bool RenameIfPresent(const fs::path& from, const fs::path& to, std::string* why) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and is itself
    // moved. A missing file is a success.
    if (!fs::exists(fs::symlink_status(from, ec))) return true;
    fs::rename(from, to, ec);
    if (ec) {
        if (why) *why = ec.message();
        return false;
    }
    return true;
}

} // namespace

fs::path MoveAside(const fs::path& path, std::string* why) {
    const std::string stamp = UtcStamp();
    std::error_code ec;
    fs::path target;
    // One suffix must be free for all three names, since rename would silently replace an existing
    // file. The first try has no number, then come "-1" to "-999".
    for (int n = 0; n < 1000; ++n) {
        std::string suffix = ".corrupt-" + stamp + (n ? "-" + std::to_string(n) : std::string());
        fs::path candidate = path;
        candidate += suffix;
        fs::path wal = path.string() + "-wal" + suffix;
        fs::path shm = path.string() + "-shm" + suffix;
        if (!fs::exists(fs::symlink_status(candidate, ec)) && !fs::exists(fs::symlink_status(wal, ec)) &&
            !fs::exists(fs::symlink_status(shm, ec))) {
            target = candidate;
            break;
        }
    }
    if (target.empty()) {
        if (why) *why = "no free name to move it to";
        return {};
    }
    // Cuts the original path off again: for "a/prefs.db" everything after the first 10 characters
    // is the suffix.
    const std::string suffix = target.string().substr(path.string().size());
    // The main file goes first: if it cannot be moved, its journals stay beside it.
    if (!RenameIfPresent(path, target, why)) return {};
    // The journal files belong to the moved file: keep them beside it under the same suffix.
    RenameIfPresent(path.string() + "-wal", path.string() + "-wal" + suffix, nullptr);
    RenameIfPresent(path.string() + "-shm", path.string() + "-shm" + suffix, nullptr);
    return target;
}

bool WriteFileAtomically(const fs::path& path, const std::string& text, std::string* why) {
    // The temporary file sits beside the target because a rename cannot cross file systems; the
    // process id keeps two processes from sharing one.
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (why) *why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        // A write may take only part: after 4096 of 10000 bytes, the loop goes on with the
        // remaining 5904.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        if (why) *why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // Comes after the sync, so that the name never points to content still on its way to the disk.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        if (why) *why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const fs::path& path, std::string* text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string out;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart. On an error
    // *text keeps its old content.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) *text = std::move(out);
    return ok;
}

std::string StablePath(const fs::path& dir) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (ec) p = fs::absolute(dir, ec).lexically_normal();
    // Trailing slashes go, so "/data/" and "/data" compare equal, while the root "/" is kept.
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Gives two characters per byte, so 8 bytes make 16; zero or less gives an empty string.
std::string RandomHex(int bytes) {
    std::mt19937_64 gen;
    try {
        std::random_device rd;
        gen.seed((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    } catch (...) {
        // No entropy source: time and process id still tell two devices apart.
        gen.seed(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                 static_cast<std::uint64_t>(::getpid()));
    }
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < bytes; ++i) {
        // Takes the low byte of each draw: 0xa7 gives digits 10 and 7, written "a7".
        const unsigned v = static_cast<unsigned>(gen() & 0xffu);
        s.push_back(digits[v >> 4]);
        s.push_back(digits[v & 0xf]);
    }
    return s;
}

} // namespace storage
