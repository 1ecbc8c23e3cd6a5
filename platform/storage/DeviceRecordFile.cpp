/*
 * Keeps one device's cloud memory as a small JSON object in its data directory. The constructor
 * settles the path once; an empty path marks an unusable directory, and both reading and writing
 * test for it first. Reading accepts only an object with a non-empty device id and tries to move
 * anything else aside, so the next write starts afresh. Writing dumps the whole record and swaps
 * the file in one step.
 */
#include "platform/storage/DeviceRecordFile.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "platform/storage/StorageFiles.h"

namespace storage {

namespace {

std::string TextField(const nlohmann::json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

DeviceRecordFile::DeviceRecordFile(const char* label, const std::filesystem::path& dataDir) : m_label(label) {
    std::string why;
    if (EnsureDirectory(dataDir, &why)) {
        m_path = FileInside(dataDir, fileName);
    } else {
        engine::Log::Error(std::string(m_label) + ": cannot use data dir " + dataDir.string() + " (" + why +
                           "); this device will not remember which cloud it used");
    }
}

std::optional<DeviceRecord> DeviceRecordFile::Read() const {
    std::string text;
    if (m_path.empty() || !ReadWholeFile(m_path, &text)) return std::nullopt;
    // With exceptions off, malformed text parses to a discarded value, which is no object, so it
    // takes the same branch as valid JSON of another shape.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || TextField(j, "deviceId").empty()) {
        std::string why;
        const auto moved = MoveAside(m_path, &why);
        engine::Log::Error(std::string(m_label) + ": " + m_path.string() + " is not a device record; " +
                           (moved.empty() ? "could not move it aside (" + why + ")" : "moved it to " + moved.string()) +
                           " and treating this device as new");
        return std::nullopt;
    }
    DeviceRecord r;
    r.deviceId = TextField(j, "deviceId");
    r.cloud = TextField(j, "cloudDir");
    r.cloudId = TextField(j, "cloudId");
    const auto seen = j.find("lastSeen");
    // A number with a fraction part, such as 12.0, is not an integer here and reads as 0.
    r.lastSeen = seen != j.end() && seen->is_number_integer() ? seen->get<long long>() : 0;
    return r;
}

void DeviceRecordFile::Save(const DeviceRecord& r) {
    if (m_path.empty()) return;
    const nlohmann::json j = {
        {"deviceId", r.deviceId}, {"cloudDir", r.cloud}, {"cloudId", r.cloudId}, {"lastSeen", r.lastSeen}};
    std::string why;
    // The replace handler substitutes invalid UTF-8; the default one would throw out of the dump.
    const std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (!WriteFileAtomically(m_path, text, &why)) {
        if (!m_warned) engine::Log::Error(std::string(m_label) + ": cannot write " + m_path.string() + " (" + why + ")");
        m_warned = true;
    }
}

} // namespace storage
