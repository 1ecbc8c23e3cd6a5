// Many devices of many players on one local redis-server: commits per second, commit latency,
// and how long a change takes to reach every other device of its player. The devices run in
// several processes of this program, so that no single process's scheduling sets the figures;
// the devices of one player sit in different processes, so every change crosses processes. Each
// device is a RedisCloudStore; with `loops` 0 each has a loop (thread and connections) of its
// own, as on a player's machine, with 1 the devices of a process share one loop, so that a
// process of a thousand devices runs two threads, not a thousand. Loopback only, with a bounded
// number of rounds and a time limit; skips when the machine has no redis-server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "platform/storage/RedisCloudStore.h"
#include "platform/storage/RedisLoop.h"
#include "tests/platform/storage/RedisServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kGroupFlag = "--device-group";
// How long a group keeps reading after its last commit: a change not seen by then counts as
// not converged.
constexpr auto kDrain = std::chrono::milliseconds(2000);

long long NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void RaiseFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

bool ParseLong(const char* s, long long* out) {
    const char* end = s + std::strlen(s);
    auto r = std::from_chars(s, end, *out);
    return r.ec == std::errc() && r.ptr == end;
}

// ---------------------------------------------------------------------------------------------
// One group of devices in a child process. Arguments: port first count devices players seconds
// loops dataDir outFile. It prints "ready" once its stores are up, reads the common start time
// (steady clock, ns) from stdin, commits for `seconds` rounds and writes what it saw to outFile:
//   T threads        the process's threads once its stores are up
//   L us ns          a commit's round trip from EndFrame to the server's answer, and when
//   S dev value ns   a commit handed over
//   O obs dev value  ns   device obs first read dev's key at value (or newer)

int RunGroup(int argc, char** argv) {
    long long n[7] = {};
    if (argc != 11) {
        std::fprintf(stderr, "%s: expected port first count devices players seconds loops dataDir outFile\n", kGroupFlag);
        return 2;
    }
    for (int i = 0; i < 7; ++i)
        if (!ParseLong(argv[2 + i], &n[i]) || n[i] < 0) {
            std::fprintf(stderr, "%s: '%s' is not a count\n", kGroupFlag, argv[2 + i]);
            return 2;
        }
    const int port = static_cast<int>(n[0]), first = static_cast<int>(n[1]), count = static_cast<int>(n[2]);
    const int devices = static_cast<int>(n[3]), players = static_cast<int>(n[4]), rounds = static_cast<int>(n[5]);
    const bool sharedLoop = n[6] > 0;
    if (players <= 0 || devices <= 0) return 2;
    const std::filesystem::path dataDir = argv[9];
    RaiseFileLimit();
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});

    std::mutex latencyMutex;
    std::vector<std::pair<long long, long long>> latencyUs;  // round trip, when answered
    std::vector<std::unique_ptr<RedisCloudStore>> stores;
    std::vector<std::string> keys;
    for (int d = 0; d < devices; ++d) keys.push_back("dev" + std::to_string(d));
    // Per observing device: the newest value read of each device's key.
    std::vector<std::map<int, long long>> seen(static_cast<std::size_t>(count));
    std::string observations;
    std::shared_ptr<RedisLoop> loop;
    for (int i = 0; i < count; ++i) {
        const int device = first + i;
        std::string why;
        auto address = RedisAddress::Parse("redis://127.0.0.1:" + std::to_string(port) + "/0?player=player" +
                                               std::to_string(device % players),
                                           &why);
        if (!address) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 2;
        }
        RedisCloudStore::Options o;
        if (sharedLoop) {
            if (!loop) loop = std::make_shared<RedisLoop>(*address, o.connectTimeout, o.commandTimeout);
            o.loop = loop;
        }
        o.onCommitted = [&](std::chrono::microseconds us) {
            std::lock_guard lock(latencyMutex);
            latencyUs.emplace_back(us.count(), NowNs());
        };
        auto store = std::make_unique<RedisCloudStore>(dataDir / ("d" + std::to_string(device)), *address, o);
        RedisCloudStore* s = store.get();
        store->changed.Subscribe([&, s, device, i](const CloudChange& change) {
            const long long ns = NowNs();
            for (const std::string& key : change.changedKeys) {
                long long writer = 0;
                if (key.rfind("dev", 0) != 0 || !ParseLong(key.c_str() + 3, &writer)) continue;
                const long long value = s->GetLong(key);
                long long& newest = seen[static_cast<std::size_t>(i)][static_cast<int>(writer)];
                if (value <= newest) continue;
                newest = value;
                observations += "O " + std::to_string(device) + " " + std::to_string(writer) + " " +
                                std::to_string(value) + " " + std::to_string(ns) + "\n";
            }
        });
        stores.push_back(std::move(store));
    }
    const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                       std::filesystem::directory_iterator{});
    std::printf("ready\n");
    std::fflush(stdout);
    long long startNs = 0;
    if (std::scanf("%lld", &startNs) != 1) return 2;

    // Device d commits in round k at start + k s + d/devices s: the devices spread evenly over
    // each second, a steady load as players finishing levels make it.
    auto dueNs = [&](int k, int i) {
        return startNs + k * 1'000'000'000LL + (static_cast<long long>(first + i) * 1'000'000'000LL) / devices;
    };
    std::string sends;
    int k = 0, i = 0;
    const long long endNs = dueNs(rounds, 0) + std::chrono::nanoseconds(kDrain).count();
    while (NowNs() < endNs) {
        while (k < rounds && dueNs(k, i) <= NowNs()) {
            RedisCloudStore& s = *stores[static_cast<std::size_t>(i)];
            s.SetLong(keys[static_cast<std::size_t>(first + i)], k + 1);
            s.EndFrame();
            sends += "S " + std::to_string(first + i) + " " + std::to_string(k + 1) + " " + std::to_string(NowNs()) + "\n";
            if (++i == count) {
                i = 0;
                ++k;
            }
        }
        for (auto& s : stores) s->Poll();
        // A frame of at most a millisecond: the next commit's time, or the next look at results.
        long long wake = NowNs() + 1'000'000;
        if (k < rounds) wake = std::min(wake, dueNs(k, i));
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max(0LL, wake - NowNs())));
    }
    for (auto& s : stores) s->Synchronize();
    std::ofstream out(argv[10], std::ios::binary);
    out << "T " << threads << "\n";
    {
        std::lock_guard lock(latencyMutex);
        for (auto [us, ns] : latencyUs) out << "L " << us << " " << ns << "\n";
    }
    out << sends << observations;
    out.close();
    stores.clear();
    return out ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int in = -1;   // its stdin
    int out = -1;  // its stdout
    std::filesystem::path results;
};

bool Spawn(Child& c, const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&c.pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    c.in = toChild[1];
    c.out = fromChild[0];
    if (rc != 0) c.pid = -1;
    return rc == 0;
}

// Reads one line from every child within the deadline.
bool AllReady(std::vector<Child>& children, Clock::time_point deadline) {
    std::vector<std::string> got(children.size());
    std::size_t ready = 0;
    while (ready < children.size() && Clock::now() < deadline) {
        std::vector<pollfd> fds;
        for (auto& c : children) fds.push_back({c.out, POLLIN, 0});
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (::poll(fds.data(), fds.size(), std::max(1, left)) <= 0) continue;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[64];
            const ssize_t n = ::read(children[i].out, buf, sizeof buf);
            if (n <= 0) return false;  // it exited before it was ready
            const bool had = got[i].find('\n') != std::string::npos;
            got[i].append(buf, static_cast<std::size_t>(n));
            if (!had && got[i].find('\n') != std::string::npos) ++ready;
        }
    }
    return ready == children.size();
}

// Waits for every child until the deadline; the rest are killed. True when all exited cleanly.
bool Reap(std::vector<Child>& children, Clock::time_point deadline) {
    bool clean = true;
    for (auto& c : children) {
        if (c.pid <= 0) continue;
        int status = 0;
        pid_t r = 0;
        while ((r = ::waitpid(c.pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (r == 0) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, &status, 0);
        }
        clean = clean && r == c.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        c.pid = -1;
        ::close(c.in);
        ::close(c.out);
    }
    return clean;
}

// The devices' folders: in memory where the machine has /dev/shm. Each device writes its record
// durably about once a second; a thousand of them on the one disk of the machine would measure
// that disk, not the server.
struct DeviceFolders {
    std::filesystem::path path;
    explicit DeviceFolders(const std::filesystem::path& fallback) : path(fallback) {
        std::string tmpl = "/dev/shm/vorlen-devices-XXXXXX";
        if (std::filesystem::is_directory("/dev/shm"))
            if (char* p = ::mkdtemp(tmpl.data())) path = p;
    }
    ~DeviceFolders() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// CPU seconds (user and system) of the children reaped so far.
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

double LoadAverage() {
    double one = 0;
    std::ifstream in("/proc/loadavg");
    in >> one;
    return one;
}

// From INFO: the value of `field` on the line that starts with `line`.
double InfoField(const std::string& info, const std::string& line, const std::string& field) {
    const auto at = info.find(line);
    if (at == std::string::npos) return 0;
    const auto f = info.find(field + "=", at);
    const auto end = info.find('\n', at);
    if (f == std::string::npos || f > end) {
        const auto colon = info.find(':', at);
        return colon != std::string::npos && colon < end ? std::atof(info.c_str() + colon + 1) : 0;
    }
    return std::atof(info.c_str() + f + field.size() + 1);
}

void BM_RedisDevices(benchmark::State& state) {
    const int processes = static_cast<int>(state.range(0));
    const int perProcess = static_cast<int>(state.range(1));
    const int players = static_cast<int>(state.range(2));
    const int loops = static_cast<int>(state.range(3));
    const int devices = processes * perProcess;
    const int rounds = 10;
    if (!RedisServer::Installed()) {
        state.SkipWithError("no redis-server on this machine");
        return;
    }
    RedisServer server;
    if (!server.Start({"--maxclients", std::to_string(devices * 2 + 64)})) {
        state.SkipWithError("redis-server did not start");
        return;
    }
    TempDir tmp;
    const DeviceFolders folders(tmp / "data");
    for (auto _ : state) {
        std::vector<Child> children(static_cast<std::size_t>(processes));
        bool started = true;
        for (int p = 0; p < processes && started; ++p) {
            Child& c = children[static_cast<std::size_t>(p)];
            c.results = tmp / ("group" + std::to_string(p) + ".txt");
            started = Spawn(c, {"bench_cloud_redis", kGroupFlag, std::to_string(server.Port()),
                                std::to_string(p * perProcess), std::to_string(perProcess), std::to_string(devices),
                                std::to_string(players), std::to_string(rounds), std::to_string(loops),
                                folders.path.string(),
                                c.results.string()});
        }
        if (!started || !AllReady(children, Clock::now() + std::chrono::seconds(60))) {
            Reap(children, Clock::now());
            state.SkipWithError("the device processes did not start");
            return;
        }
        // The server's figures cover the rounds only, not the devices' start.
        server.Command({"CONFIG", "RESETSTAT"});
        const double loadBefore = LoadAverage();
        const std::string infoBefore = server.Command({"INFO", "cpu"});
        const double cpuBefore = ChildrenCpu();
        const std::string start = std::to_string(NowNs() + 200'000'000LL) + "\n";
        for (auto& c : children) [[maybe_unused]] auto w = ::write(c.in, start.data(), start.size());
        const bool clean = Reap(children, Clock::now() + std::chrono::seconds(rounds + 60));
        if (!clean) {
            state.SkipWithError("a device process failed or ran out of time");
            return;
        }
        const double clientCpu = ChildrenCpu() - cpuBefore;
        const std::string infoAfter = server.Command({"INFO", "cpu"});
        const std::string stats = server.Command({"INFO", "commandstats"});
        const std::string latency = server.Command({"INFO", "latencystats"});

        std::vector<double> commitMs;
        double threads = 0;
        std::map<std::pair<int, long long>, long long> sent;  // (device, value) -> ns
        std::map<std::pair<int, int>, std::vector<std::pair<long long, long long>>> read;  // (obs, dev) -> (value, ns)
        for (const Child& c : children) {
            std::ifstream in(c.results);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream ls(line);
                char tag = 0;
                ls >> tag;
                if (tag == 'T') {
                    double t = 0;
                    ls >> t;
                    threads = std::max(threads, t);
                } else if (tag == 'L') {
                    long long us = 0;
                    ls >> us;
                    commitMs.push_back(static_cast<double>(us) / 1000.0);
                } else if (tag == 'S') {
                    int d = 0;
                    long long v = 0, ns = 0;
                    ls >> d >> v >> ns;
                    sent[{d, v}] = ns;
                } else if (tag == 'O') {
                    int o = 0, d = 0;
                    long long v = 0, ns = 0;
                    ls >> o >> d >> v >> ns;
                    read[{o, d}].emplace_back(v, ns);
                }
            }
        }
        // A commit has converged when every other device of its player reads its value or a newer one.
        std::vector<double> convergeMs;
        int notConverged = 0;
        for (const auto& [commit, ns] : sent) {
            const auto [d, v] = commit;
            long long last = ns;
            bool everywhere = true;
            for (int o = d % players; o < devices && everywhere; o += players) {
                if (o == d) continue;
                const auto it = read.find({o, d});
                if (it == read.end()) {
                    everywhere = false;
                    break;
                }
                const auto& seen = it->second;  // values rise
                const auto at = std::lower_bound(seen.begin(), seen.end(), std::pair<long long, long long>{v, 0},
                                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                everywhere = at != seen.end();
                if (everywhere) last = std::max(last, at->second);
            }
            if (everywhere) convergeMs.push_back(static_cast<double>(last - ns) / 1e6);
            else ++notConverged;
        }
        const double cpu = (InfoField(infoAfter, "used_cpu_user:", "") + InfoField(infoAfter, "used_cpu_sys:", "")) -
                           (InfoField(infoBefore, "used_cpu_user:", "") + InfoField(infoBefore, "used_cpu_sys:", ""));
        state.counters["processes"] = processes;
        state.counters["devices"] = devices;
        state.counters["players"] = players;
        state.counters["threads/process"] = threads;
        state.counters["commits/s"] = static_cast<double>(commitMs.size()) / rounds;
        state.counters["commit p50 ms"] = Percentile(commitMs, 0.50);
        state.counters["commit p90 ms"] = Percentile(commitMs, 0.90);
        state.counters["commit p99 ms"] = Percentile(commitMs, 0.99);
        state.counters["converged p50 ms"] = Percentile(convergeMs, 0.50);
        state.counters["converged p99 ms"] = Percentile(convergeMs, 0.99);
        state.counters["converged max ms"] = convergeMs.empty() ? 0 : *std::max_element(convergeMs.begin(), convergeMs.end());
        state.counters["not converged"] = notConverged;
        // Time the server spends running one script, as it measures it (no queueing, no network).
        state.counters["server us/script"] = InfoField(stats, "cmdstat_evalsha:", "usec_per_call");
        state.counters["server scripts/s"] = InfoField(stats, "cmdstat_evalsha:", "calls") / (rounds + kDrain.count() / 1000.0);
        state.counters["server script p99 us"] = InfoField(latency, "latency_percentiles_usec_evalsha:", "p99");
        state.counters["server script p99.9 us"] = InfoField(latency, "latency_percentiles_usec_evalsha:", "p99.9");
        state.counters["server cpu s"] = cpu;
        // The device processes' whole life, their start included.
        state.counters["devices cpu s"] = clientCpu;
        state.counters["load before"] = loadBefore;
        state.counters["load after"] = LoadAverage();
    }
}
BENCHMARK(BM_RedisDevices)
    ->ArgNames({"procs", "per", "players", "loops"})
    ->Args({1, 100, 10, 0})
    ->Args({10, 100, 100, 0})  // every device with a thread of its own
    ->Args({10, 100, 100, 1})  // the devices of a process on one loop
    ->Args({1, 1000, 100, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kGroupFlag) == 0) return RunGroup(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
