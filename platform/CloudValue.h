#pragma once
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <variant>

// One value of the cloud key-value store and how it reads as each type. Every store (the
// shared SQLite one and the in-memory fake) converts the same way, so tests of the game
// against the fake hold for the real store.
using CloudValue = std::variant<double, long long, bool, std::string>;

namespace cloudvalue {

// A double read as a long saturates instead of overflowing; NaN reads as 0.
inline long long TruncateToLong(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

// Bytes the value counts against the store's size limit.
inline std::size_t Bytes(const CloudValue& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) return s->size();
    if (std::holds_alternative<bool>(v)) return 1;
    return 8;
}

// Numbers and flags convert into each other; a text reads as zero, and only a text reads as a text.
inline double AsDouble(const CloudValue* v) {
    if (!v) return 0.0;
    if (const double* d = std::get_if<double>(v)) return *d;
    if (const long long* l = std::get_if<long long>(v)) return static_cast<double>(*l);
    if (const bool* b = std::get_if<bool>(v)) return *b ? 1.0 : 0.0;
    return 0.0;
}
inline long long AsLong(const CloudValue* v) {
    if (!v) return 0;
    if (const long long* l = std::get_if<long long>(v)) return *l;
    if (const double* d = std::get_if<double>(v)) return TruncateToLong(*d);
    if (const bool* b = std::get_if<bool>(v)) return *b ? 1 : 0;
    return 0;
}
inline bool AsBool(const CloudValue* v) {
    if (!v) return false;
    if (const bool* b = std::get_if<bool>(v)) return *b;
    if (const long long* l = std::get_if<long long>(v)) return *l != 0;
    if (const double* d = std::get_if<double>(v)) return *d != 0.0;
    return false;
}
inline std::string AsString(const CloudValue* v) {
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string();
}

} // namespace cloudvalue
