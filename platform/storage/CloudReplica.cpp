/*
 * Keeps the values, a running byte total and a queue of change reports in step. Local changes come
 * through Write and Remove, which also note them in the caller's pending map; Apply changes the
 * values alone, so what arrives from outside is not sent back. Reports collect in the queue until
 * Deliver finds a subscriber.
 */
#include "platform/storage/CloudReplica.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "engine/core/Log.h"

ICloudStore::Kind CloudReplica::KindOf(const std::string& key) const {
    const Value* v = Find(key);
    if (!v) return ICloudStore::Kind::none;
    // Indexed by the variant's alternative, so the order must match that of CloudValue's types.
    static constexpr ICloudStore::Kind kinds[] = {ICloudStore::Kind::floating, ICloudStore::Kind::integer,
                                                  ICloudStore::Kind::flag, ICloudStore::Kind::text};
    return kinds[v->index()];
}

std::vector<std::string> CloudReplica::Keys() const {
    std::vector<std::string> k;
    k.reserve(m_values.size());
    for (const auto& [key, v] : m_values) k.push_back(key);
    // The map has no fixed order; sorting makes the result repeatable.
    std::sort(k.begin(), k.end());
    return k;
}

void CloudReplica::Apply(const std::string& key, std::optional<Value> value) {
    auto it = m_values.find(key);
    if (it != m_values.end()) {
        // The old size leaves the total before the value is changed or erased, because it cannot
        // be measured afterwards.
        m_totalBytes -= key.size() + cloudvalue::Bytes(it->second);
        if (!value) {
            m_values.erase(it);
            return;
        }
        it->second = std::move(*value);
        m_totalBytes += key.size() + cloudvalue::Bytes(it->second);
        return;
    }
    if (!value) return;
    m_totalBytes += key.size() + cloudvalue::Bytes(*value);
    m_values.emplace(key, std::move(*value));
}

void CloudReplica::Clear() {
    m_values.clear();
    m_totalBytes = 0;
}

bool CloudReplica::Refuse(const std::string& key, const std::string& why) {
    engine::Log::Warning(std::string(m_label) + ": refused to write \"" + key + "\": " + why);
    Queue(CloudChangeReason::quotaViolation, {key});
    return false;
}

bool CloudReplica::Write(const std::string& key, Value value, Pending& pending) {
    // An empty key is only logged; unlike the limits below, it queues no quota report.
    if (key.empty()) {
        engine::Log::Error(std::string(m_label) + ": refused a write with an empty key");
        return false;
    }
    if (key.size() > CloudLimits::maxKeyBytes)
        return Refuse(key, "the key is longer than " + std::to_string(CloudLimits::maxKeyBytes) + " bytes");
    auto it = m_values.find(key);
    // Bitwise for doubles: -0 must replace 0.
    if (it != m_values.end() && it->second.index() == value.index()) {
        const double* a = std::get_if<double>(&it->second);
        const double* b = std::get_if<double>(&value);
        if (a ? std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b) : it->second == value)
            return true;
    }
    const std::size_t keys = m_values.size() + (it == m_values.end() ? 1 : 0);
    // The size after the write, worked out before anything changes, so a refusal leaves the store
    // as it was. With 100 bytes held, replacing an 8-byte value under a 3-byte key by a 20-byte
    // one gives 100 - 11 + 23 = 112.
    const std::size_t bytes = m_totalBytes - (it == m_values.end() ? 0 : key.size() + cloudvalue::Bytes(it->second)) +
                              key.size() + cloudvalue::Bytes(value);
    if (keys > CloudLimits::maxKeys)
        return Refuse(key, "the store would hold more than " + std::to_string(CloudLimits::maxKeys) + " keys");
    if (bytes > CloudLimits::maxTotalBytes)
        return Refuse(key, "the store would hold more than " + std::to_string(CloudLimits::maxTotalBytes) + " bytes");
    // Copied here first, because the next line moves the value away.
    pending[key] = value;
    Apply(key, std::move(value));
    return true;
}

void CloudReplica::Remove(const std::string& key, Pending& pending) {
    // Removing an absent key leaves `pending` untouched, so there is nothing to send.
    if (!Has(key)) return;
    Apply(key, std::nullopt);
    // An entry without a value stands for a removal and replaces an unsent write of the same key.
    pending[key] = std::nullopt;
}

void CloudReplica::Queue(CloudChangeReason reason, std::vector<std::string> keys) {
    if (keys.empty() && reason != CloudChangeReason::quotaViolation) return;
    // Only the last report can be extended, which keeps the order of differing reasons. Keys A, B
    // followed by B, C for one reason become A, B, C.
    if (!m_queue.empty() && m_queue.back().reason == reason) {
        auto& into = m_queue.back().changedKeys;
        std::unordered_set<std::string> have(into.begin(), into.end());
        for (auto& k : keys)
            if (have.insert(k).second) into.push_back(std::move(k));
        return;
    }
    m_queue.push_back(CloudChange{reason, std::move(keys)});
}

void CloudReplica::Deliver(engine::Event<const CloudChange&>& changed) {
    // Without a subscriber the reports stay queued for a later call.
    if (m_queue.empty() || !changed.HasSubscribers()) return;
    std::vector<CloudChange> queue;
    // The queue is taken out first, so a report queued by a handler waits for the next Deliver and
    // does not disturb this loop.
    queue.swap(m_queue);
    for (const CloudChange& c : queue) changed.Invoke(c);
}

bool ReplicatedCloudStore::SetDouble(const std::string& key, double value) {
    if (std::isnan(value)) {
        engine::Log::Error("cloud: refused to store NaN under \"" + key + "\"");
        return false;
    }
    return m_replica.Write(key, value, m_pending);
}
