/*
 * Starts, freezes, restarts and stops a real redis-server process for the tests and sends it
 * single commands. The port and the folder are chosen once per object, so a restart keeps the
 * address, and also the data if the server was told to save it. Start launches the process and
 * pings it until it answers, and Stop waits until the process has ended. Command opens a fresh
 * connection for each call, so it does not depend on the connections of the stores under test.
 */
#pragma once
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"

// POSIX leaves it to the program to declare this; it hands the test's own environment on to the
// server.
extern char** environ;

// A redis-server of the test's own on a free loopback port in a temporary folder, stopped with
// the object. Tests skip when the machine has no redis-server.
class RedisServer {
public:
    RedisServer() : m_port(FreePort()) {}
    ~RedisServer() { Stop(); }
    // A copy would hold the same process id, and both destructors would try to stop that process.
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    static bool Installed() { return std::system("command -v redis-server >/dev/null 2>&1") == 0; }

    // Starts (or starts again, on the same port and folder) with extra server arguments.
    bool Start(const std::vector<std::string>& extra = {}) {
        Stop();
        std::vector<std::string> args = {"redis-server", "--port", std::to_string(m_port), "--bind", "127.0.0.1",
                                         "--dir", m_dir.path.string(), "--save", "", "--appendonly", "no",
                                         "--daemonize", "no", "--logfile", (m_dir / "redis.log").string()};
        // Redis lets a later option override an earlier one, so "--appendonly yes" given here
        // beats the "no" above.
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change between here and the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            return false;
        }
        // Tries for about five seconds (250 times 20 ms) before giving up and clearing the process
        // away.
        for (int i = 0; i < 250; ++i) {
            if (Ping()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        return false;
    }

    void Stop() {
        // Also guards the signals below: kill with -1 would reach every process the user may
        // signal, and with 0 the test's own process group.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        // SIGCONT was sent first because a frozen process does not act on SIGTERM until it
        // continues, and the wait below would never end. Waiting also ensures that the port is
        // free before a restart.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    // Freezes and thaws the server process: a server that answers nothing for a while.
    void Freeze() { ::kill(m_pid, SIGSTOP); }
    void Thaw() { ::kill(m_pid, SIGCONT); }

    int Port() const { return m_port; }
    std::string Url(const std::string& player, const std::string& password = "") const {
        return "redis://" + (password.empty() ? "" : ":" + password + "@") + "127.0.0.1:" + std::to_string(m_port) +
               "/0?player=" + player;
    }

    // Runs one command on a connection of its own; the reply as text (arrays joined by ',').
    std::string Command(const std::vector<std::string>& args, const std::string& password = "") const {
        redisContext* c = redisConnect("127.0.0.1", m_port);
        if (!c || c->err) {
            if (c) redisFree(c);
            return "<no connection>";
        }
        if (!password.empty()) freeReplyObject(redisCommand(c, "AUTH %s", password.c_str()));
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        // Passing lengths along with the pointers lets arguments be empty or contain spaces and
        // zero bytes, as whole scripts and encoded values may.
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
        std::string out = Text(r);
        if (r) freeReplyObject(r);
        redisFree(c);
        return out;
    }

private:
    static std::string Text(const redisReply* r) {
        if (!r) return "<no reply>";
        switch (r->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            return std::string(r->str, r->len);
        case REDIS_REPLY_ERROR:
            return "ERR:" + std::string(r->str, r->len);
        case REDIS_REPLY_INTEGER:
            return std::to_string(r->integer);
        case REDIS_REPLY_NIL:
            return "<nil>";
        case REDIS_REPLY_ARRAY: {
            std::string s;
            // Nested arrays are flattened into the same list, and an empty text or array leaves
            // nothing between its commas, as in "ok,1,id1,,0".
            for (std::size_t i = 0; i < r->elements; ++i) s += (i ? "," : "") + Text(r->element[i]);
            return s;
        }
        }
        return "?";
    }

    // A server that demands a password answers NOAUTH, which still proves that it is up; without
    // this case, Start would give up on it.
    bool Ping() const {
        const std::string r = Command({"PING"});
        return r == "PONG" || r.find("NOAUTH") != std::string::npos;
    }

    // Binding to port 0 makes the system pick an unused port, which getsockname then reports. The
    // socket is closed again so that the server can bind the port itself; the result is 0 if
    // either call fails.
    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    // Members are destroyed only after the destructor's body has run, so the server has stopped
    // before its folder object goes away.
    TempDir m_dir;
    int m_port;
    pid_t m_pid = -1;
};
