#include "platform/fake/FakeCloudStore.h"

#include <cmath>
#include <limits>

namespace {

std::size_t ValueBytes(const FakeCloudStore::Value& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) return s->size();
    if (std::holds_alternative<bool>(v)) return 1;
    return 8;
}

long long TruncateToLong(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

} // namespace

double FakeCloudStore::GetDouble(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return 0.0;
    const Value& v = it->second;
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const long long* l = std::get_if<long long>(&v)) return static_cast<double>(*l);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    return 0.0;
}

long long FakeCloudStore::GetLong(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return 0;
    const Value& v = it->second;
    if (const long long* l = std::get_if<long long>(&v)) return *l;
    if (const double* d = std::get_if<double>(&v)) return TruncateToLong(*d);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return 0;
}

bool FakeCloudStore::GetBool(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return false;
    const Value& v = it->second;
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (const long long* l = std::get_if<long long>(&v)) return *l != 0;
    if (const double* d = std::get_if<double>(&v)) return *d != 0.0;
    return false;
}

std::string FakeCloudStore::GetString(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return {};
    const std::string* s = std::get_if<std::string>(&it->second);
    return s ? *s : std::string();
}

bool FakeCloudStore::Write(const std::string& key, Value value) {
    if (key.empty()) return false;
    std::size_t keys = values.size();
    std::size_t bytes = 0;
    for (const auto& [k, v] : values) bytes += k.size() + ValueBytes(v);
    auto it = values.find(key);
    if (it != values.end()) {
        bytes -= key.size() + ValueBytes(it->second);
        --keys;
    }
    const bool fits = key.size() <= CloudLimits::maxKeyBytes && keys + 1 <= CloudLimits::maxKeys &&
                      bytes + key.size() + ValueBytes(value) <= CloudLimits::maxTotalBytes;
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
    if (values.erase(key) != 0) writtenKeys.push_back(key);
}

void FakeCloudStore::Poll() {
    ++pollCount;
    if (m_queue.empty() || !changed.HasSubscribers()) return;
    std::vector<CloudChange> queue;
    queue.swap(m_queue);
    for (const CloudChange& c : queue) changed.Invoke(c);
}

void FakeCloudStore::SimulateChange(CloudChangeReason reason, std::vector<std::string> keys) {
    CloudChange c{reason, std::move(keys)};
    changed.Invoke(c);
}

void FakeCloudStore::QueueChange(CloudChangeReason reason, std::vector<std::string> keys) {
    m_queue.push_back(CloudChange{reason, std::move(keys)});
}
