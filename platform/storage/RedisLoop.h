#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/storage/RedisCloudStore.h"

namespace redisx {
struct Exchange;
}

// One thread and two connections (commands, and one subscribed to the change channels) to one
// Redis server, serving any number of cloud stores on it: each store's commits and catch-ups go
// out together with the others' in one round trip, and one subscription carries every player's
// notifications. A store made without a loop gets one of its own; a process that runs many
// devices (a benchmark, a test of many devices) gives them one, so that it runs a handful of
// threads, not one per device. Each store keeps its own order, retries and reports.
class RedisLoop {
public:
    // `server` names the host, port, database and password; its player is not used.
    RedisLoop(const RedisAddress& server, std::chrono::milliseconds connectTimeout,
              std::chrono::milliseconds commandTimeout);
    ~RedisLoop();  // every store it serves is gone first: they hold it
    RedisLoop(const RedisLoop&) = delete;
    RedisLoop& operator=(const RedisLoop&) = delete;

    // True when a store at `address` can be served: the same host, port, database and password.
    bool Serves(const RedisAddress& address) const;

    // What one store asks of the loop. Called by RedisCloudStore only.
    struct Client {
        std::shared_ptr<redisx::Exchange> exchange;
        RedisAddress address;
        std::string writer;   // deviceId + "/" + session
        std::string cloudId;  // of the player's cloud the device read last
        std::chrono::milliseconds catchUpInterval{1000};
        std::function<void(std::chrono::microseconds)> onCommitted;
    };
    void Attach(Client client);
    // The store has handed over a commit, asked for a catch-up, or is closing.
    void Wake(redisx::Exchange* exchange);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
