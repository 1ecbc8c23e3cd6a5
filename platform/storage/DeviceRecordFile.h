#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace storage {

// What a device remembers of the cloud it used last: its own id, which cloud, that cloud's id
// and how far it had read it. Both shared cloud stores keep it, in the same file, so that moving
// from one to the other reads as a change of cloud.
struct DeviceRecord {
    std::string deviceId;
    std::string cloud;  // the cloud's stable name: a folder or a server address
    std::string cloudId;
    long long lastSeen = 0;
};

// "cloud-device.json" in a device's data dir.
class DeviceRecordFile {
public:
    static constexpr const char* fileName = "cloud-device.json";

    // `label` starts every log line. A data dir that cannot be used is logged; the device then
    // remembers nothing, and Read and Save do nothing.
    DeviceRecordFile(const char* label, const std::filesystem::path& dataDir);

    // The record; empty for a new device. A file that is not a record is moved aside (logged)
    // and reads as empty; fields of the wrong kind read as missing.
    std::optional<DeviceRecord> Read() const;
    // Replaces the record atomically; a failure is logged once.
    void Save(const DeviceRecord& record);

private:
    const char* m_label;
    std::filesystem::path m_path;
    bool m_warned = false;
};

} // namespace storage
