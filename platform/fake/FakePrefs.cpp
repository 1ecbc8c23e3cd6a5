/*
 * Reads typed values out of one map of variants. A getter answers with the caller's default both
 * when the key is missing and when it holds another type.
 */
#include "platform/fake/FakePrefs.h"

int FakePrefs::GetInt(const std::string& key, int defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    // There is no conversion between types: an int 3 read through GetFloat gives the default, not
    // 3.0.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float FakePrefs::GetFloat(const std::string& key, float defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string FakePrefs::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

IPrefs::Kind FakePrefs::KindOf(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return Kind::none;
    // The cases follow the order of the types in Value (int, float, string), so the two must
    // change together.
    switch (it->second.index()) {
    case 0: return Kind::integer;
    case 1: return Kind::floating;
    default: return Kind::text;
    }
}
