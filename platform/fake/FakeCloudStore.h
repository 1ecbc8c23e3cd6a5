#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/CloudStore.h"
#include "platform/CloudValue.h"

// In-memory cloud store for tests, with the real store's limits. A test plays another device
// with the Remote* writes (which notify nobody) and then reports the change with SimulateChange
// (fires at once) or QueueChange (fires on the next Poll, as the real store does).
class FakeCloudStore : public ICloudStore {
public:
    using Value = CloudValue;
    std::map<std::string, Value> values;
    int initializeCount = 0;
    int synchronizeCount = 0;
    int pollCount = 0;
    int endFrameCount = 0;
    int removeCount = 0;
    // Every accepted write and removal, in order, by key.
    std::vector<std::string> writtenKeys;
    // Makes Synchronize report a failure.
    bool failSynchronize = false;

    bool Initialize() override {
        ++initializeCount;
        return true;
    }
    double GetDouble(const std::string& key) const override;
    long long GetLong(const std::string& key) const override;
    bool GetBool(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    bool HasKey(const std::string& key) const override { return values.count(key) != 0; }
    Kind KindOf(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return Kind::none;
        static constexpr Kind kinds[] = {Kind::floating, Kind::integer, Kind::flag, Kind::text};
        return kinds[it->second.index()];
    }
    std::vector<std::string> Keys() const override {
        std::vector<std::string> k;
        for (const auto& [key, v] : values) k.push_back(key);
        return k;
    }

    bool SetDouble(const std::string& key, double value) override { return Write(key, value); }
    bool SetLong(const std::string& key, long long value) override { return Write(key, value); }
    bool SetBool(const std::string& key, bool value) override { return Write(key, value); }
    bool SetString(const std::string& key, const std::string& value) override { return Write(key, value); }
    void Remove(const std::string& key) override;

    bool WritesWaiting() const override { return failSynchronize; }
    bool Synchronize() override {
        ++synchronizeCount;
        return !failSynchronize;
    }
    void Poll() override;
    void EndFrame() override { ++endFrameCount; }

    // Another device's writes: no limits, no notification, not in writtenKeys.
    void RemoteSet(const std::string& key, Value value) { values[key] = std::move(value); }
    void RemoteRemove(const std::string& key) { values.erase(key); }
    // Plays the platform's sync of two replicas of one player's cloud: takes what `other` holds
    // by the store's merge rules per key (numbers the larger, flags true, texts a non-empty
    // value, else the larger text), so merging in any order, any number of times, converges.
    // Returns the keys that changed here; notifies nobody.
    std::vector<std::string> MergeFrom(const FakeCloudStore& other);
    // Fires `changed` now with the reason and keys (even when nothing is subscribed).
    void SimulateChange(CloudChangeReason reason, std::vector<std::string> keys);
    // Queues a report for the next Poll.
    void QueueChange(CloudChangeReason reason, std::vector<std::string> keys);
    const std::vector<CloudChange>& Queued() const { return m_queue; }

private:
    bool Write(const std::string& key, Value value);
    std::vector<CloudChange> m_queue;
};
