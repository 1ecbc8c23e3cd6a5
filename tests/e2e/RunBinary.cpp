/*
 * Spawns the binary under test with stdout and stderr sent to files in a temporary folder, waits
 * for it, and returns its exit code with both texts. The public run functions only choose
 * environment, signal and delay; the shared Run does the work and removes its files. Run also
 * scans stderr for signs of missing art and can so fail the calling gtest test by itself. The
 * preference helpers write to the SQLite file of a data dir and need its table to exist already.
 */
#include "RunBinary.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// mkdtemp fills in the X's in place, so the template has to be a writable array. When it fails the
// result is plain /tmp, which Run recognises and does not try to remove.
std::string TempDir() {
    char buf[] = "/tmp/vorlen-e2e-XXXXXX";
    return mkdtemp(buf) ? std::string(buf) : std::string("/tmp");
}

} // namespace

// Skips trailing newlines, then cuts after the newline before that text. For "a", newline, "bc",
// newline, newline: end is 3, start is 1, and substr(2, 2) gives "bc". Empty output or newlines
// alone give an empty string.
std::string BinaryRun::LastLine() const {
    std::size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string MissingArtLines(const std::string& err) {
    static const char* const kSigns[] = {"drawn white", "Resources: missing resource", "Resources: refused path",
                                         "Resources: cannot read", "lies outside the assets", "is not a PNG file"};
    std::string found;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        for (const char* sign : kSigns)
            if (line.find(sign) != std::string::npos) {
                found += line + "\n";
                break;
            }
        start = end + 1;
    }
    return found;
}

namespace {

// A signalNumber of 0 means the child is only waited for. With a signal, an empty afterLine counts
// the delay from the launch. If spawning fails, exitCode stays -1 and err holds the reason.
BinaryRun Run(const std::vector<std::string>& args, const std::vector<std::string>& unsetEnv,
              const std::vector<std::string>& setEnv, int signalNumber, int signalAfterMs,
              const std::string& afterLine = {}) {
    BinaryRun r;
    const std::string dir = TempDir();
    const std::string outPath = dir + "/out", errPath = dir + "/err";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        bool drop = false;
        for (const auto& u : unsetEnv)
            if (kv.rfind(u + "=", 0) == 0) drop = true;
        // Drops an inherited variable that setEnv replaces, so the old value does not stand beside
        // the new one. "A=1" is cut to the prefix "A="; each entry needs its '=', since npos + 1
        // is 0 and an empty prefix matches everything.
        for (const auto& set : setEnv)
            if (kv.rfind(set.substr(0, set.find('=') + 1), 0) == 0) drop = true;
        if (!drop) env.push_back(kv);
    }
    env.insert(env.end(), setEnv.begin(), setEnv.end());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStore = {VORLEN_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStore) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // With files instead of pipes the child cannot block on a full pipe, and its output so far can
    // be read while it runs.
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        r.err = std::string("spawn failed: ") + std::strerror(rc);
        std::remove(outPath.c_str());
        std::remove(errPath.c_str());
        if (dir != "/tmp") rmdir(dir.c_str());
        return r;
    }
    int status = 0;
    bool reaped = false;
    if (signalNumber != 0 && !afterLine.empty()) {
        // Start-up time varies a lot (sanitizers, a loaded machine), so the delay counts from the line.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // WNOHANG makes this return 0 while the child runs. Once it returns pid, the child is
            // reaped and its number may be reused, so the flag bars both the kill and the second
            // wait below.
            const pid_t w = waitpid(pid, &status, WNOHANG);
            if (w == pid) {
                reaped = true;
                break;
            }
            const std::string sofar = Slurp(outPath);
            if (sofar.rfind(afterLine, 0) == 0 || sofar.find("\n" + afterLine) != std::string::npos) break;
            if (std::chrono::steady_clock::now() > giveUp) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // An unreaped child keeps its pid even after it has ended, so the kill cannot hit another
    // process. After 60 s without the line the signal is sent all the same.
    if (signalNumber != 0 && !reaped) {
        std::this_thread::sleep_for(std::chrono::milliseconds(signalAfterMs));
        kill(pid, signalNumber);
    }
    // A wait interrupted by a signal to the test process is repeated; otherwise the initial status
    // 0 would read as a normal exit.
    while (!reaped && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by signal is reported the way shells do: SIGKILL, number 9, gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    if (const std::string lines = MissingArtLines(r.err); !lines.empty())
        ADD_FAILURE() << "the run drew something without its picture or resource:\n" << lines;
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    if (dir != "/tmp") rmdir(dir.c_str());
    return r;
}

} // namespace

BinaryRun RunVorlen(const std::vector<std::string>& args, const std::vector<std::string>& unsetEnv,
                    const std::vector<std::string>& setEnv) {
    return Run(args, unsetEnv, setEnv, 0, 0);
}

BinaryRun RunVorlenAndSignal(const std::vector<std::string>& args, int signalNumber, int afterMs) {
    return Run(args, {"DISPLAY", "WAYLAND_DISPLAY"}, {}, signalNumber, afterMs);
}

BinaryRun RunVorlenAndSignalAfterLine(const std::vector<std::string>& args, int signalNumber,
                                      const std::string& linePrefix, int afterMs) {
    return Run(args, {"DISPLAY", "WAYLAND_DISPLAY"}, {}, signalNumber, afterMs, linePrefix);
}

namespace {

// One row of prefs.db as the game writes it: type 1 for integers, 3 for texts.
std::string StorePref(const std::string& dataDir, const std::string& key, int type,
                      const std::function<int(sqlite3_stmt*)>& bindValue) {
    sqlite3* db = nullptr;
    std::string why;
    if (sqlite3_open((dataDir + "/prefs.db").c_str(), &db) != SQLITE_OK) {
        why = "cannot open " + dataDir + "/prefs.db";
    } else {
        sqlite3_stmt* st = nullptr;
        // The chain stops at the first failure, and the message is read before finalize and close
        // can replace or free it. bindValue has to bind parameter 3.
        if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?, ?, ?)", -1, &st, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_int(st, 2, type) != SQLITE_OK || bindValue(st) != SQLITE_OK || sqlite3_step(st) != SQLITE_DONE)
            why = "cannot store " + key + ": " + sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return why;
}

} // namespace

std::string StorePrefInt(const std::string& dataDir, const std::string& key, int value) {
    return StorePref(dataDir, key, 1, [&](sqlite3_stmt* st) { return sqlite3_bind_int(st, 3, value); });
}

std::string StorePrefText(const std::string& dataDir, const std::string& key, const std::string& value) {
    return StorePref(dataDir, key, 3,
                     [&](sqlite3_stmt* st) { return sqlite3_bind_text(st, 3, value.c_str(), -1, SQLITE_TRANSIENT); });
}

std::string SeedSeenIntro(const std::string& dataDir, const std::string& cloudDir) {
    // The run has to come first, since StorePref inserts into the prefs table but does not create
    // it.
    BinaryRun first = RunVorlen({"--headless", "--frames", "5", "--data-dir", dataDir, "--cloud-dir", cloudDir});
    if (first.exitCode != 0) return "the first session failed: " + first.err;
    return StorePrefInt(dataDir, "playerSettings_hasSeenIntro", 1);
}
