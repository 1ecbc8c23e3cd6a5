// Many devices of many players on one local redis-server: commits per second, commit latency,
// and how long a change takes to reach every other device of its player. Loopback only, with a
// bounded number of rounds and a time limit; skips when the machine has no redis-server.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "platform/storage/RedisCloudStore.h"
#include "tests/platform/storage/RedisServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void BM_RedisDevices(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    const int players = static_cast<int>(state.range(1));
    const int seconds = 10;
    if (!RedisServer::Installed()) {
        state.SkipWithError("no redis-server on this machine");
        return;
    }
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    RedisServer server;
    if (!server.Start({"--maxclients", std::to_string(devices * 2 + 64)})) {
        state.SkipWithError("redis-server did not start");
        return;
    }
    TempDir tmp;
    std::mutex latencyMutex;
    std::vector<double> commitMs;
    for (auto _ : state) {
        std::vector<std::unique_ptr<RedisCloudStore>> all;
        for (int i = 0; i < devices; ++i) {
            std::string why;
            auto address = RedisAddress::Parse(server.Url("player" + std::to_string(i % players)), &why);
            RedisCloudStore::Options o;
            o.onCommitted = [&](std::chrono::microseconds us) {
                std::lock_guard lock(latencyMutex);
                commitMs.push_back(static_cast<double>(us.count()) / 1000.0);
            };
            all.push_back(std::make_unique<RedisCloudStore>(tmp / ("d" + std::to_string(i)), *address, o));
        }
        // Each device commits once a second, the devices spread evenly over the second (a steady
        // load, as players finishing levels make it); every commit writes the device's own key.
        // A commit has converged when every other device of its player reads its value.
        struct Sample {
            int device;
            long long value;
            Clock::time_point sent;
        };
        std::vector<Sample> open;
        std::vector<double> convergeMs;
        std::vector<std::string> keys;
        for (int i = 0; i < devices; ++i) keys.push_back("dev" + std::to_string(i));
        const auto start = Clock::now();
        const auto runFor = std::chrono::seconds(seconds);
        long long value = 0;
        int next = 0;
        while (Clock::now() - start < runFor) {
            const long long due = std::min<long long>(
                static_cast<long long>(seconds) * devices,
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() * devices / 1'000'000);
            while (value < due) {
                ++value;
                RedisCloudStore& d = *all[next];
                d.SetLong(keys[next], value);
                d.EndFrame();
                open.push_back({next, value, Clock::now()});
                next = (next + 1) % devices;
            }
            for (auto& d : all) d->Poll();
            for (auto it = open.begin(); it != open.end();) {
                bool everywhere = true;
                for (int i = it->device % players; i < devices && everywhere; i += players)
                    everywhere = all[i]->GetLong(keys[it->device]) >= it->value;
                if (everywhere) {
                    convergeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - it->sent).count());
                    it = open.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& d : all) d->Synchronize();
        const double spent = std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard lock(latencyMutex);
        state.counters["devices"] = devices;
        state.counters["players"] = players;
        state.counters["commits/s"] = static_cast<double>(commitMs.size()) / spent;
        state.counters["not converged"] = static_cast<double>(open.size());
        state.counters["commit p50 ms"] = Percentile(commitMs, 0.50);
        state.counters["commit p99 ms"] = Percentile(commitMs, 0.99);
        state.counters["converged p50 ms"] = Percentile(convergeMs, 0.50);
        state.counters["converged p99 ms"] = Percentile(convergeMs, 0.99);
        state.counters["converged max ms"] = convergeMs.empty() ? 0 : *std::max_element(convergeMs.begin(), convergeMs.end());
        all.clear();
    }
    engine::Log::SetSink(nullptr);
}
BENCHMARK(BM_RedisDevices)->Args({100, 10})->Args({1000, 100})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
