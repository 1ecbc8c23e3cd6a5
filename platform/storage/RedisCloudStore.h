#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CloudStore.h"
#include "platform/CloudValue.h"
#include "platform/storage/CloudReplica.h"
#include "platform/storage/DeviceRecordFile.h"

class RedisLoop;
namespace redisx {
struct Exchange;
}

// Where a player's cloud lives on a Redis server: redis://[:PASSWORD@]HOST[:PORT][/DB]?player=ID.
struct RedisAddress {
    std::string host;
    int port = 6379;
    int db = 0;
    std::string player;
    std::string password;  // never logged: Describe leaves it out

    // Parses a URL; empty with *error naming what is wrong. The player id is 1 to 64 of
    // A-Z a-z 0-9 . _ - so that it cannot reach another player's keys.
    static std::optional<RedisAddress> Parse(const std::string& url, std::string* error);
    // The URL without the password, for logs and the device record.
    std::string Describe() const;
    // Every key of this player starts with it; the braces keep them in one cluster slot.
    std::string KeyPrefix() const { return "vorlen:{" + player + "}:"; }
};

// The cloud store on a Redis server, for a player's devices on many machines. It keeps the
// SQLite store's model: the values live in memory, the frame's writes go out as one atomic
// commit (a Lua script) that takes the next version of the player's change counter, and other
// devices catch up by version when the server publishes a change (and on a slow timer, so a
// lost notification delays nothing for long). All network work runs on the thread of a
// RedisLoop (the store's own, or one shared by many stores); the main loop only hands commits
// over and takes results in Poll, so a slow or absent server never stalls a frame. A server that is down at start is retried in the background while the game
// plays from the device's own store; commits queued meanwhile go out once it answers, each at
// most once (every commit carries this process's sequence number, which the server remembers).
class RedisCloudStore : public ReplicatedCloudStore {
public:
    static constexpr const char* deviceFileName = storage::DeviceRecordFile::fileName;

    struct Options {
        std::chrono::milliseconds connectTimeout{1000};  // also bounds the start-up load
        std::chrono::milliseconds commandTimeout{2000};
        std::chrono::milliseconds catchUpInterval{1000};  // safety net beside notifications
        std::chrono::milliseconds syncTimeout{1500};      // longest Synchronize waits
        // Called on the worker thread with each acknowledged commit's round trip (benchmarks).
        std::function<void(std::chrono::microseconds)> onCommitted;
        // The loop that does the store's network work, shared with other stores on the same
        // server; without one (or with one for another server) the store makes its own.
        std::shared_ptr<RedisLoop> loop;
    };

    RedisCloudStore(const std::filesystem::path& dataDir, RedisAddress address);
    RedisCloudStore(const std::filesystem::path& dataDir, RedisAddress address, Options options);
    ~RedisCloudStore() override;

    bool Initialize() override;
    bool Synchronize() override;
    void Poll() override;
    void EndFrame() override;

    // True while the worker holds a working connection to the server.
    bool IsConnected() const;
    // Writes not yet acknowledged by the server (this frame's and those in flight).
    bool HasPendingChanges() const;
    bool WritesWaiting() const override { return HasPendingChanges() && !IsConnected(); }
    const RedisAddress& Address() const { return m_address; }

private:
    using Value = CloudValue;

    // Hands this frame's writes over and waits (at most syncTimeout) for the server's answer,
    // and with catchUp for a look at other devices' changes.
    bool Send(bool catchUp);
    void TakeResults();
    // The newest version of key this device holds the server's value of.
    void NoteVersion(const std::string& key, long long version);
    void SaveDeviceRecord();

    storage::DeviceRecordFile m_record;
    RedisAddress m_address;
    Options m_options;
    std::unordered_map<std::string, int> m_inFlight;  // key -> commits not yet acknowledged
    // key -> the version of the server's value this device last took, sent with each write so
    // that the server can tell a write that had not seen a newer one
    std::unordered_map<std::string, long long> m_keyVersion;

    std::string m_deviceId;
    std::string m_writer;     // deviceId + "/" + this process's session
    std::string m_cloudId;    // of the player's cloud this device read last
    std::string m_recordCloud;  // the cloud the device record names
    long long m_lastSeen = 0;
    bool m_knownDevice = false;
    bool m_started = false;   // the first full load has been applied
    bool m_recordDirty = false;
    std::chrono::steady_clock::time_point m_recordSaved{};
    std::uint64_t m_nextSeq = 1;

    std::shared_ptr<redisx::Exchange> m_shared;  // what the main loop and the loop hand each other
    std::shared_ptr<RedisLoop> m_loop;
};
