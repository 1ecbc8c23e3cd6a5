#pragma once
#include <map>
#include <string>
#include <variant>

#include "platform/Prefs.h"

// In-memory preferences for tests. Values are public so a test can seed or inspect them;
// counters tell how often the app loop and the game asked for a save.
class FakePrefs : public IPrefs {
public:
    using Value = std::variant<int, float, std::string>;
    std::map<std::string, Value> values;
    int saveCount = 0;
    int endFrameCount = 0;
    int deleteAllCount = 0;
    // Makes Save report a failure, as a full disk would.
    bool failSave = false;

    int GetInt(const std::string& key, int defaultValue = 0) const override;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const override;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const override;
    void SetInt(const std::string& key, int value) override { values[key] = value; }
    void SetFloat(const std::string& key, float value) override { values[key] = value; }
    void SetString(const std::string& key, const std::string& value) override { values[key] = value; }
    bool HasKey(const std::string& key) const override { return values.count(key) != 0; }
    Kind KindOf(const std::string& key) const override;
    std::vector<std::string> Keys() const override {
        std::vector<std::string> k;
        for (const auto& [key, v] : values) k.push_back(key);
        return k;
    }
    void DeleteKey(const std::string& key) override { values.erase(key); }
    void DeleteAll() override {
        values.clear();
        ++deleteAllCount;
    }
    bool Save() override {
        ++saveCount;
        return !failSave;
    }
    void EndFrame() override { ++endFrameCount; }
    bool IsPersistent() const override { return false; }
    bool WritesWaiting() const override { return failSave; }
};
