#pragma once
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "platform/Prefs.h"
#include "platform/storage/SqliteDb.h"

// Local preferences in "prefs.db" of the data dir: one table (key, type, value) in WAL mode.
// All values live in memory; the frame's changes are committed in one transaction. When the
// data dir cannot be written (read-only, full) the store keeps working in memory, says so once,
// and tries again now and then; Save reports false until the values are really on disk.
class SqlitePrefs : public IPrefs {
public:
    static constexpr const char* fileName = "prefs.db";

    explicit SqlitePrefs(const std::filesystem::path& dataDir);
    ~SqlitePrefs() override;

    int GetInt(const std::string& key, int defaultValue = 0) const override;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const override;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const override;
    void SetInt(const std::string& key, int value) override;
    void SetFloat(const std::string& key, float value) override;
    void SetString(const std::string& key, const std::string& value) override;
    bool HasKey(const std::string& key) const override;
    Kind KindOf(const std::string& key) const override;
    std::vector<std::string> Keys() const override {
        std::vector<std::string> k;
        for (const auto& [key, v] : m_values) k.push_back(key);
        std::sort(k.begin(), k.end());
        return k;
    }
    void DeleteKey(const std::string& key) override;
    void DeleteAll() override;
    bool Save() override;
    void EndFrame() override;
    bool IsPersistent() const override { return m_db.IsOpen(); }
    bool WritesWaiting() const override { return m_failing; }

    const std::filesystem::path& FilePath() const { return m_path; }
    bool HasPendingChanges() const { return m_clearAll || !m_dirty.empty(); }

private:
    using Value = std::variant<int, float, std::string>;

    void Put(const std::string& key, Value value);
    void LoadAll();
    bool LoadReadOnly();
    void ReportUnwritable(const std::string& what, bool storedValuesRead);
    bool Reopen();
    bool Commit(bool force);
    bool TryCommit(int* code, std::string* message);

    std::filesystem::path m_dataDir;
    std::filesystem::path m_path;
    storage::Database m_db;
    std::unordered_map<std::string, Value> m_values;
    std::unordered_set<std::string> m_dirty;
    bool m_clearAll = false;
    bool m_failing = false;
    std::chrono::steady_clock::time_point m_retryAt{};
};
