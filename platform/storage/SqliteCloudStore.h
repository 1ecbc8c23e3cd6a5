#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/CloudStore.h"
#include "platform/CloudValue.h"
#include "platform/storage/SqliteDb.h"

// The cloud store as a shared SQLite file "cloud.db" in the cloud dir. Every process is one
// device: each row carries the version (a store-wide change counter) of its last change and the
// device (device id and process session) that made it, so a device can tell which keys others
// changed. A device remembers in
// "cloud-device.json" of its data dir which cloud it used last and how far it had read it.
class SqliteCloudStore : public ICloudStore {
public:
    static constexpr const char* fileName = "cloud.db";
    static constexpr const char* deviceFileName = "cloud-device.json";

    SqliteCloudStore(const std::filesystem::path& dataDir, const std::filesystem::path& cloudDir);
    ~SqliteCloudStore() override;

    bool Initialize() override;
    double GetDouble(const std::string& key) const override;
    long long GetLong(const std::string& key) const override;
    bool GetBool(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    bool HasKey(const std::string& key) const override;
    Kind KindOf(const std::string& key) const override {
        auto it = m_values.find(key);
        if (it == m_values.end()) return Kind::none;
        static constexpr Kind kinds[] = {Kind::floating, Kind::integer, Kind::flag, Kind::text};
        return kinds[it->second.index()];
    }
    std::vector<std::string> Keys() const override {
        std::vector<std::string> k;
        for (const auto& [key, v] : m_values) k.push_back(key);
        std::sort(k.begin(), k.end());
        return k;
    }
    bool SetDouble(const std::string& key, double value) override;
    bool SetLong(const std::string& key, long long value) override;
    bool SetBool(const std::string& key, bool value) override;
    bool SetString(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    bool Synchronize() override;
    void Poll() override;
    void EndFrame() override;

    // How often Poll looks at the shared file; 250 ms unless a test wants every call.
    void SetPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    const std::filesystem::path& FilePath() const { return m_path; }
    bool IsShared() const { return m_db.IsOpen(); }
    bool HasPendingChanges() const { return !m_pending.empty(); }
    std::size_t KeyCount() const { return m_values.size(); }
    std::size_t TotalBytes() const { return m_totalBytes; }

private:
    using Value = CloudValue;

    bool Write(const std::string& key, Value value);
    bool Refuse(const std::string& key, const std::string& why);
    void Queue(CloudChangeReason reason, std::vector<std::string> keys);
    void Deliver();
    void Apply(const std::string& key, std::optional<Value> value);
    bool LoadAll(std::vector<std::string>* liveKeys);
    void StartDevice(const std::vector<std::string>& liveKeys, long long counter);
    void CheckForChanges(bool force);
    bool CatchUp(bool startup);
    bool Commit(bool force);
    bool TryCommit(int* code, std::string* message);
    void Recover(const std::string& cause);
    bool Reopen();
    void RefuseGrowingWrites(const std::string& why);
    void SaveDeviceRecord();
    std::string ReadCloudId();

    std::filesystem::path m_dataDir;
    std::filesystem::path m_recordPath;
    std::string m_cloudDirStable;
    std::filesystem::path m_path;
    storage::Database m_db;
    std::unordered_map<std::string, Value> m_values;
    std::unordered_map<std::string, std::optional<Value>> m_pending;
    std::size_t m_totalBytes = 0;
    std::vector<CloudChange> m_queue;

    std::string m_deviceId;
    std::string m_writer;  // deviceId + "/" + this process's session
    std::string m_cloudId;
    long long m_lastSeen = 0;
    long long m_dataVersion = -1;
    std::chrono::milliseconds m_pollInterval{250};
    std::chrono::steady_clock::time_point m_lastCheck{};
    bool m_failing = false;
    bool m_recordWarned = false;
    std::chrono::steady_clock::time_point m_retryAt{};
};
