#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What a Redis cloud store and the loop serving it hand each other: commits going out, results
// coming back. The store's main loop and the loop's thread meet only here.
namespace redisx {

struct Row {
    std::string key;
    long long version = 0;
    std::string writer;
    std::string encoded;
};

struct Write {
    std::string key;
    std::string encoded;
    long long seen = 0;  // the key's version this device last read
};

struct Commit {
    std::uint64_t seq = 0;
    std::vector<Write> writes;
    std::chrono::steady_clock::time_point queued;
};

struct Result {
    enum class Kind { log, load, ack, connection } kind = Kind::log;
    // log
    bool error = false;
    std::string text;
    // load
    bool full = false;
    bool replaced = false;  // the server's store was made anew since this device read it
    std::string cloudId;
    long long counter = 0;
    std::vector<Row> rows;
    // ack
    std::uint64_t seq = 0;
    long long version = 0;
    std::string status;  // "ok", or "dup" for a commit applied before
    std::string why;     // "keys" or "values" when writes were refused
    std::vector<std::pair<std::string, std::string>> refused;  // key, what the server holds
    std::vector<std::pair<std::string, std::string>> kept;     // dropped for a newer value held
    std::vector<std::string> keys;                            // every key of the commit
    // connection
    bool connected = false;
};

struct Exchange {
    std::mutex mutex;
    std::condition_variable cv;  // results arrived, or the loop let go of the store
    std::deque<Commit> outbox;
    std::vector<Result> inbox;
    bool stop = false;      // the store is closing: send what is left and let go
    bool detached = false;  // the loop has let go
    std::uint64_t ackedSeq = 0;
    std::uint64_t catchUpsAsked = 0;  // by Synchronize
    std::uint64_t catchUpsDone = 0;
    bool loaded = false;
    bool attempted = false;  // the first connection attempt has failed
    std::atomic<bool> connected{false};

    void Post(Result r) {
        {
            std::lock_guard lock(mutex);
            if (r.kind == Result::Kind::ack) ackedSeq = std::max(ackedSeq, r.seq);
            if (r.kind == Result::Kind::load) loaded = true;
            inbox.push_back(std::move(r));
        }
        cv.notify_all();
    }
    void Log(bool error, std::string text) {
        Result r;
        r.kind = Result::Kind::log;
        r.error = error;
        r.text = std::move(text);
        Post(std::move(r));
    }
};

} // namespace redisx
