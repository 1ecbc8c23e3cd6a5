#pragma once
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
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

// The better of two values of one key by the game's merge rules: numbers the larger (two integers
// compared exactly), flags true, a number or flag over a text, texts the larger in byte order;
// equal numbers of two kinds keep the double, then the integer. Commutative, associative and
// idempotent, so that replicas meeting in any order agree. The Redis commit script keeps the same
// rules; their tests share the cases.
inline const CloudValue& Merged(const CloudValue& a, const CloudValue& b) {
    const bool aText = std::holds_alternative<std::string>(a), bText = std::holds_alternative<std::string>(b);
    if (aText != bText) return aText ? b : a;
    if (aText) return std::get<std::string>(a) < std::get<std::string>(b) ? b : a;
    if (std::holds_alternative<bool>(a) && std::holds_alternative<bool>(b)) return std::get<bool>(a) ? a : b;
    if (std::holds_alternative<long long>(a) && std::holds_alternative<long long>(b))
        return std::get<long long>(a) < std::get<long long>(b) ? b : a;
    const double x = AsDouble(&a), y = AsDouble(&b);
    if (x != y) return x < y ? b : a;
    return b.index() < a.index() ? b : a;
}

// The same where either may be a removal (no value): a value outlives a removal.
inline const std::optional<CloudValue>& Merged(const std::optional<CloudValue>& a, const std::optional<CloudValue>& b) {
    if (!a) return b;
    if (!b) return a;
    return &Merged(*a, *b) == &*a ? a : b;
}

} // namespace cloudvalue
