/*
 * Keeps cloud values in a map and mimics quota limits and change notices for tests. Refused writes
 * queue a notice that Poll delivers, while SimulateChange notifies at once. Conversions and
 * merging are left to the cloudvalue helpers.
 */
#include "platform/fake/FakeCloudStore.h"

double FakeCloudStore::GetDouble(const std::string& key) const {
    auto it = values.find(key);
    return cloudvalue::AsDouble(it == values.end() ? nullptr : &it->second);
}

long long FakeCloudStore::GetLong(const std::string& key) const {
    auto it = values.find(key);
    return cloudvalue::AsLong(it == values.end() ? nullptr : &it->second);
}

bool FakeCloudStore::GetBool(const std::string& key) const {
    auto it = values.find(key);
    return cloudvalue::AsBool(it == values.end() ? nullptr : &it->second);
}

std::string FakeCloudStore::GetString(const std::string& key) const {
    auto it = values.find(key);
    return cloudvalue::AsString(it == values.end() ? nullptr : &it->second);
}

bool FakeCloudStore::Write(const std::string& key, Value value) {
    if (key.empty()) return false;
    std::size_t keys = values.size();
    std::size_t bytes = 0;
    for (const auto& [k, v] : values) bytes += k.size() + cloudvalue::Bytes(v);
    auto it = values.find(key);
    if (it != values.end()) {
        // The old entry is taken out of the totals, so replacing a value is charged only for the
        // new one. At the key limit an existing key can still be rewritten.
        bytes -= key.size() + cloudvalue::Bytes(it->second);
        --keys;
    }
    const bool fits = key.size() <= CloudLimits::maxKeyBytes && keys + 1 <= CloudLimits::maxKeys &&
                      bytes + key.size() + cloudvalue::Bytes(value) <= CloudLimits::maxTotalBytes;
    if (!fits) {
        QueueChange(CloudChangeReason::quotaViolation, {key});
        return false;
    }
    values[key] = std::move(value);
    writtenKeys.push_back(key);
    return true;
}

void FakeCloudStore::Remove(const std::string& key) {
    ++removeCount;
    // removeCount counts every call, but only a key that existed is listed as written.
    if (values.erase(key) != 0) writtenKeys.push_back(key);
}

void FakeCloudStore::Poll() {
    ++pollCount;
    // Without a subscriber the queue is kept, so early notices wait for a later Poll.
    if (m_queue.empty() || !changed.HasSubscribers()) return;
    std::vector<CloudChange> queue;
    // Swapped out before the calls, so a notice queued by a handler waits for the next Poll and
    // does not disturb this loop.
    queue.swap(m_queue);
    for (const CloudChange& c : queue) changed.Invoke(c);
}

// Leaves values alone; a test that wants new data must set it first.
void FakeCloudStore::SimulateChange(CloudChangeReason reason, std::vector<std::string> keys) {
    CloudChange c{reason, std::move(keys)};
    changed.Invoke(c);
}

void FakeCloudStore::QueueChange(CloudChangeReason reason, std::vector<std::string> keys) {
    m_queue.push_back(CloudChange{reason, std::move(keys)});
}

// Merges one way: other stays as it is. Limits are not checked and writtenKeys is not touched.
std::vector<std::string> FakeCloudStore::MergeFrom(const FakeCloudStore& other) {
    std::vector<std::string> changedKeys;
    for (const auto& [key, theirs] : other.values) {
        auto it = values.find(key);
        CloudValue m = it == values.end() ? theirs : cloudvalue::Merged(it->second, theirs);
        // A merge that changes nothing is not reported, so merging the same data again gives an
        // empty list if the merged values are stable.
        if (it != values.end() && it->second == m) continue;
        values[key] = std::move(m);
        changedKeys.push_back(key);
    }
    return changedKeys;
}
