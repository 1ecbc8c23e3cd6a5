#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CloudStore.h"
#include "platform/CloudValue.h"

// The in-memory copy of the player's cloud that the shared stores (the file and the server) keep:
// every value with its size against CloudLimits, this device's writes not yet sent, and the
// reports waiting for a subscriber. The stores differ only in how they send and fetch changes.
class CloudReplica {
public:
    using Value = CloudValue;
    using Pending = std::unordered_map<std::string, std::optional<Value>>;

    // `label` starts every log line ("cloud").
    explicit CloudReplica(const char* label) : m_label(label) {}

    const Value* Find(const std::string& key) const {
        auto it = m_values.find(key);
        return it == m_values.end() ? nullptr : &it->second;
    }
    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    ICloudStore::Kind KindOf(const std::string& key) const;
    std::vector<std::string> Keys() const;  // sorted
    const std::unordered_map<std::string, Value>& Values() const { return m_values; }
    std::size_t KeyCount() const { return m_values.size(); }
    std::size_t TotalBytes() const { return m_totalBytes; }

    // Sets or (with no value) removes a key as another device or the store's own file says.
    void Apply(const std::string& key, std::optional<Value> value);
    void Clear();

    // This device's write: refused (false, logged, reported as quotaViolation) when the key or
    // the store would pass a limit; otherwise applied and queued in `pending` unless the key
    // already holds exactly that value.
    bool Write(const std::string& key, Value value, Pending& pending);
    // This device's removal of a key it holds, queued in `pending`.
    void Remove(const std::string& key, Pending& pending);
    // Refuses a write: logs why and reports the key as a quota violation.
    bool Refuse(const std::string& key, const std::string& why);

    // Adds a report; keys of consecutive reports of one reason are merged without duplicates.
    // A report with no keys is dropped, except a quota violation.
    void Queue(CloudChangeReason reason, std::vector<std::string> keys);
    // Fires the waiting reports once something listens.
    void Deliver(engine::Event<const CloudChange&>& changed);

private:
    const char* m_label;
    std::unordered_map<std::string, Value> m_values;
    std::size_t m_totalBytes = 0;
    std::vector<CloudChange> m_queue;
};

// The reads and writes that both shared stores answer from their replica; each adds how its
// changes travel (Initialize, Synchronize, Poll, EndFrame).
class ReplicatedCloudStore : public ICloudStore {
public:
    double GetDouble(const std::string& key) const override { return cloudvalue::AsDouble(m_replica.Find(key)); }
    long long GetLong(const std::string& key) const override { return cloudvalue::AsLong(m_replica.Find(key)); }
    bool GetBool(const std::string& key) const override { return cloudvalue::AsBool(m_replica.Find(key)); }
    std::string GetString(const std::string& key) const override { return cloudvalue::AsString(m_replica.Find(key)); }
    bool HasKey(const std::string& key) const override { return m_replica.Has(key); }
    Kind KindOf(const std::string& key) const override { return m_replica.KindOf(key); }
    std::vector<std::string> Keys() const override { return m_replica.Keys(); }
    // NaN is refused: a stored NaN would read as a missing value on other devices.
    bool SetDouble(const std::string& key, double value) override;
    bool SetLong(const std::string& key, long long value) override { return m_replica.Write(key, value, m_pending); }
    bool SetBool(const std::string& key, bool value) override { return m_replica.Write(key, value, m_pending); }
    bool SetString(const std::string& key, const std::string& value) override {
        return m_replica.Write(key, value, m_pending);
    }
    void Remove(const std::string& key) override { m_replica.Remove(key, m_pending); }

    std::size_t KeyCount() const { return m_replica.KeyCount(); }
    std::size_t TotalBytes() const { return m_replica.TotalBytes(); }

protected:
    CloudReplica m_replica{"cloud"};
    CloudReplica::Pending m_pending;  // this device's writes not yet sent
};
