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
#include "platform/storage/CloudReplica.h"
#include "platform/storage/DeviceRecordFile.h"
#include "platform/storage/SqliteDb.h"

// The cloud store as a shared SQLite file "cloud.db" in the cloud dir. Every process is one
// device: each row carries the version (a store-wide change counter) of its last change and the
// device (device id and process session) that made it, so a device can tell which keys others
// changed. A device remembers in
// "cloud-device.json" of its data dir which cloud it used last and how far it had read it.
// A write that meets a newer value its device had not read keeps the better of the two by the
// merge rules (cloudvalue::Merged); a write over a value it had read, or over its own process's
// value, replaces it.
class SqliteCloudStore : public ReplicatedCloudStore {
public:
    static constexpr const char* fileName = "cloud.db";
    static constexpr const char* deviceFileName = storage::DeviceRecordFile::fileName;

    SqliteCloudStore(const std::filesystem::path& dataDir, const std::filesystem::path& cloudDir);
    ~SqliteCloudStore() override;

    bool Initialize() override;
    bool Synchronize() override;
    void Poll() override;
    void EndFrame() override;

    // How often Poll looks at the shared file; 250 ms unless a test wants every call.
    void SetPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    const std::filesystem::path& FilePath() const { return m_path; }
    bool IsShared() const { return m_db.IsOpen(); }
    bool HasPendingChanges() const { return !m_pending.empty(); }
    bool WritesWaiting() const override { return m_failing || (!m_db.IsOpen() && !m_path.empty()); }

private:
    using Value = CloudValue;

    bool LoadAll(std::vector<std::string>* liveKeys);
    bool LoadReadOnly();
    void StartDevice(const std::vector<std::string>& liveKeys, long long counter);
    void CheckForChanges(bool force);
    bool CatchUp(bool startup);
    bool Commit(bool force);
    bool TryCommit(int* code, std::string* message);
    // A value of the file kept over this device's write: the key, the value, its version.
    struct Held {
        std::string key;
        std::optional<Value> value;
        long long version = 0;
    };
    // Takes the kept values into this device's copy and reports them.
    void Keep(const std::vector<Held>& kept);
    void Recover(const std::string& cause);
    bool Reopen();
    void RefuseGrowingWrites(const std::string& why);
    void SaveDeviceRecord();
    std::string ReadCloudId();
    // The newest version of key whose value from the file this device holds.
    void NoteVersion(const std::string& key, long long version);

    std::filesystem::path m_dataDir;
    storage::DeviceRecordFile m_record;
    std::string m_cloudDirStable;
    std::filesystem::path m_path;
    storage::Database m_db;

    std::string m_deviceId;
    std::string m_writer;  // deviceId + "/" + this process's session
    std::string m_cloudId;
    long long m_lastSeen = 0;
    // key -> the version of the file's value this device last took; a write over a newer one
    // had not read it
    std::unordered_map<std::string, long long> m_keyVersion;
    long long m_dataVersion = -1;
    std::chrono::milliseconds m_pollInterval{250};
    std::chrono::steady_clock::time_point m_lastCheck{};
    bool m_failing = false;
    std::chrono::steady_clock::time_point m_retryAt{};
};
