/*
 * Turns JSON text into a tree of values and answers look-ups in it. JsonDocument::Parse moves the
 * text into a new document and runs a JsonParser over it, which gathers unfinished containers on
 * its own stacks and gives finished ones to the document's Make methods. Those copy them into
 * blocks the document owns, while strings without escapes point straight into its text, so
 * strings, arrays and objects are valid only while the document lives. Objects are stored sorted
 * by key, which Find relies on. A failure records a message with its place, and Parse returns
 * null.
 */
#include "engine/core/JsonDocument.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    // Entry 0 stays false, which is what stops ParseString's scan at the text's terminating NUL.
    // Bytes from 0x80 up stay false as well, so that they reach the UTF-8 check.
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return t;
}();

constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

long long JsonValue::Int() const {
    switch (m_kind) {
    case Kind::Integer: return m_int;
    // Values above the signed range wrap: 18446744073709551615 comes back as -1.
    case Kind::Unsigned: return static_cast<long long>(m_unsigned);
    // The fraction is cut off towards zero, so 2.9 gives 2 and -2.9 gives -2.
    case Kind::Float: return static_cast<long long>(m_double);
    default: return 0;
    }
}

unsigned long long JsonValue::Unsigned() const {
    switch (m_kind) {
    case Kind::Integer: return static_cast<unsigned long long>(m_int);
    case Kind::Unsigned: return m_unsigned;
    case Kind::Float: return static_cast<unsigned long long>(m_double);
    default: return 0;
    }
}

double JsonValue::Double() const {
    switch (m_kind) {
    case Kind::Integer: return static_cast<double>(m_int);
    case Kind::Unsigned: return static_cast<double>(m_unsigned);
    case Kind::Float: return m_double;
    default: return 0;
    }
}

const JsonValue* JsonValue::Find(std::string_view key) const {
    if (m_kind != Kind::Object) return nullptr;
    // Few members are scanned in turn; more are searched by halves, which works only because
    // MakeObject stored them in ascending key order.
    if (m_count <= 8) {
        for (std::uint32_t i = 0; i < m_count; ++i)
            if (m_members[i].key == key) return &m_members[i].value;
        return nullptr;
    }
    const JsonMember* end = m_members + m_count;
    const JsonMember* it = std::lower_bound(m_members, end, key, [](const JsonMember& m, std::string_view k) { return m.key < k; });
    return it != end && it->key == key ? &it->value : nullptr;
}

JsonValue JsonValue::OfBool(bool b) {
    JsonValue v;
    v.m_kind = Kind::Bool;
    v.m_bool = b;
    return v;
}

JsonValue JsonValue::OfInt(long long i) {
    // Integer is kept for negative numbers here, so a value made from 5 has the same kind as one
    // parsed from the text 5.
    if (i >= 0) return OfUnsigned(static_cast<unsigned long long>(i));
    JsonValue v;
    v.m_kind = Kind::Integer;
    v.m_int = i;
    return v;
}

JsonValue JsonValue::OfUnsigned(unsigned long long u) {
    JsonValue v;
    v.m_kind = Kind::Unsigned;
    v.m_unsigned = u;
    return v;
}

JsonValue JsonValue::OfFloat(double d) {
    JsonValue v;
    v.m_kind = Kind::Float;
    v.m_double = d;
    return v;
}

std::string JsonError::Describe() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;

// Hands out memory from the current block, rounded up to 8 bytes to keep the next piece aligned:
// 13 bytes take 16. Nothing is given back singly; the blocks go with the document, as plain bytes,
// without a destructor run for what was built in them.
void* JsonDocument::Allocate(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (bytes > m_left) {
        // Blocks grow with the document, so a big file takes few of them.
        std::size_t size = std::max<std::size_t>(bytes, std::max<std::size_t>(4096, m_blocks.size() * 16384));
        // What was left of the previous block stays unused. The sizes run 4096, 16384, 32768 and
        // so on, unless one request needs more. Growing m_blocks moves only the owning pointers,
        // so earlier values keep their addresses.
        m_blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(size));
        m_next = m_blocks.back().get();
        m_left = size;
    }
    void* p = m_next;
    m_next += bytes;
    m_left -= bytes;
    return p;
}

JsonValue JsonDocument::MakeString(std::string_view s) {
    char* p = static_cast<char*>(Allocate(s.size() + 1));
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    // The NUL is not counted in m_count. Only strings copied here have one; a string that is a
    // view into the text is followed by its closing quote.
    p[s.size()] = '\0';
    JsonValue v;
    v.m_kind = JsonValue::Kind::String;
    v.m_count = static_cast<std::uint32_t>(s.size());
    v.m_chars = p;
    return v;
}

JsonValue JsonDocument::MakeArray(const JsonValue* elements, std::size_t n) {
    JsonValue v;
    v.m_kind = JsonValue::Kind::Array;
    v.m_count = static_cast<std::uint32_t>(n);
    JsonValue* out = n ? static_cast<JsonValue*>(Allocate(n * sizeof(JsonValue))) : nullptr;
    // The target is raw memory with no objects in it yet, so the elements are constructed there
    // rather than assigned.
    if (n) std::uninitialized_copy(elements, elements + n, out);
    v.m_elements = out;
    return v;
}

namespace {

// Stable by key, then the last of each run of equal keys.
std::size_t SortMembers(JsonMember* m, std::size_t n) {
    if (n < 2) return n;
    bool sorted = true;
    // Strictly ascending, so that two equal neighbours count as unsorted and reach the pass that
    // drops duplicates.
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = m[i - 1].key < m[i].key;
    if (sorted) return n;
    if (n <= 16) {
        for (std::size_t i = 1; i < n; ++i) {
            JsonMember cur = m[i];
            std::size_t j = i;
            // Moves past strictly greater keys only, which leaves equal keys in the order they
            // were written; the pass below needs that to find the last one.
            for (; j > 0 && cur.key < m[j - 1].key; --j) m[j] = m[j - 1];
            m[j] = cur;
        }
    } else {
        std::stable_sort(m, m + n, [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A member is skipped when its successor has the same key, so the last one written wins:
        // a:1, b:2, a:3 sorts to a:1, a:3, b:2 and ends as a:3, b:2.
        if (i + 1 < n && m[i + 1].key == m[i].key) continue;
        m[out++] = m[i];
    }
    return out;
}

} // namespace

// Sorts and thins out the caller's array in place, then copies the members that remain. The stored
// count can therefore be smaller than the n passed in.
JsonValue JsonDocument::MakeObject(JsonMember* members, std::size_t n) {
    n = SortMembers(members, n);
    JsonValue v;
    v.m_kind = JsonValue::Kind::Object;
    v.m_count = static_cast<std::uint32_t>(n);
    JsonMember* out = n ? static_cast<JsonMember*>(Allocate(n * sizeof(JsonMember))) : nullptr;
    if (n) std::uninitialized_copy(members, members + n, out);
    v.m_members = out;
    return v;
}

// One pass over the text with a stack of open arrays and objects instead of recursion, so
// that depth costs memory, never the call stack.
class JsonParser {
public:
    JsonParser(JsonDocument& doc, JsonError& error) : m_doc(doc), m_error(error) {}

    bool Run() {
        const std::string& t = m_doc.m_text;
        m_begin = t.data();
        m_p = m_begin;
        m_end = m_begin + t.size();
        // A UTF-8 byte order mark is skipped once at the very start. Error columns on the first
        // line still count its three bytes, because m_begin stays in front of it.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
        JsonValue root;
        if (!ParseAll(root)) return false;
        SkipSpace();
        if (m_p != m_end) return Fail(m_p, "unexpected text after the end of the document");
        m_doc.m_root = root;
        return true;
    }

private:
    struct Open {
        bool object;
        std::size_t start; // first member of this container in m_scratch
    };

    void SkipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }

    // Works out the place by counting newlines from the start, a cost paid only on failure. Line
    // and column start at 1, and the column counts bytes, not characters. Returns false so that
    // callers can return the call itself.
    bool Fail(const char* at, std::string what) {
        int line = 1;
        const char* lineStart = m_begin;
        for (const char* q = m_begin; q < at; ++q)
            if (*q == '\n') {
                ++line;
                lineStart = q + 1;
            }
        m_error.line = line;
        m_error.column = static_cast<int>(at - lineStart) + 1;
        m_error.message = std::move(what);
        return false;
    }

    // Reports at m_p, so callers first move m_p to the offending byte. It words the message
    // differently for a text that ended and for a wrong character.
    bool FailAtEnd(const char* expected) {
        if (m_p == m_end) return Fail(m_p, std::string("unexpected end of the text; expected ") + expected);
        return Fail(m_p, std::string("unexpected character '") + Printable(*m_p) + "'; expected " + expected);
    }

    static std::string Printable(char c) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) return std::string(1, c);
        static const char* hex = "0123456789ABCDEF";
        return std::string("\\x") + hex[u >> 4] + hex[u & 15];
    }

    // The values of the document, bottom-up: a container's members wait in m_scratch until it closes.
    bool ParseAll(JsonValue& out) {
        // Each turn reads one value or opens a container. For {"a":[1,2]} the brace opens at slot
        // 0 and the key pushes that slot; the bracket opens at slot 1, and 1 and 2 fill slots 1
        // and 2. Closing the bracket cuts those two off, so slot 0 is on top again and takes the
        // array.
        for (;;) {
            SkipSpace();
            JsonValue v;
            if (m_p == m_end) return FailAtEnd("a value");
            const char c = *m_p;
            if (c == '{' || c == '[') {
                ++m_p;
                m_open.push_back({c == '{', m_scratch.size()});
                SkipSpace();
                const char close = c == '{' ? '}' : ']';
                // An empty container is closed here, before a slot is pushed for it; otherwise it
                // would end up with one member.
                if (m_p != m_end && *m_p == close) {
                    ++m_p;
                    v = Close();
                } else {
                    if (c == '{') {
                        if (!ParseKey()) return false;
                    } else {
                        m_scratch.push_back({});
                    }
                    continue;
                }
            } else if (!ParseScalar(v)) {
                return false;
            }
            // A finished value: the document, or the next member of the innermost container.
            for (;;) {
                if (m_open.empty()) {
                    out = v;
                    return true;
                }
                // The top slot belongs to the innermost open container: it was pushed before this
                // value was read, and Close has removed the slots of any container inside it.
                m_scratch.back().value = v;
                SkipSpace();
                const bool object = m_open.back().object;
                if (m_p != m_end && *m_p == ',') {
                    ++m_p;
                    if (object) {
                        SkipSpace();
                        if (!ParseKey()) return false;
                    } else {
                        // The slot is pushed before the value is seen, and the outer loop then
                        // insists on a value. A comma right before the closing bracket is thus an
                        // error, as ParseKey makes it for an object.
                        m_scratch.push_back({});
                    }
                    break;
                }
                if (m_p != m_end && *m_p == (object ? '}' : ']')) {
                    ++m_p;
                    v = Close();
                    // The closed container is itself a finished value, so it goes round again to
                    // be stored in its parent or returned as the document.
                    continue;
                }
                return FailAtEnd(object ? "',' or '}'" : "',' or ']'");
            }
        }
    }

    // Pushes the slot of an object's next member; an array's slots are pushed without a key.
    bool ParseKey() {
        if (m_p == m_end || *m_p != '"') return FailAtEnd("a member name in quotes");
        JsonValue key;
        if (!ParseString(key)) return false;
        SkipSpace();
        if (m_p == m_end || *m_p != ':') return FailAtEnd("':'");
        ++m_p;
        m_scratch.push_back({key.String(), {}});
        return true;
    }

    JsonValue Close() {
        const Open o = m_open.back();
        m_open.pop_back();
        JsonMember* first = m_scratch.data() + o.start;
        const std::size_t n = m_scratch.size() - o.start;
        JsonValue v;
        if (o.object) {
            v = m_doc.MakeObject(first, n);
        } else {
            m_elements.clear();
            // Array slots carry an unused key, so the values alone are gathered into a contiguous
            // run for MakeArray.
            for (std::size_t i = 0; i < n; ++i) m_elements.push_back(first[i].value);
            v = m_doc.MakeArray(m_elements.data(), n);
        }
        // Done only after the copy, since `first` points into m_scratch.
        m_scratch.resize(o.start);
        return v;
    }

    bool ParseScalar(JsonValue& v) {
        const char c = *m_p;
        if (c == '"') return ParseString(v);
        if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(v);
        if (Literal("true")) {
            v = JsonValue::OfBool(true);
            return true;
        }
        if (Literal("false")) {
            v = JsonValue::OfBool(false);
            return true;
        }
        if (Literal("null")) {
            v = JsonValue::Null();
            return true;
        }
        return FailAtEnd("a value");
    }

    // Moves m_p only on a match. What follows the word is not looked at: in "truex" the x is left
    // for the caller, which rejects it.
    bool Literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0) return false;
        m_p += word.size();
        return true;
    }

    // Checks the grammar by hand while collecting the digits, then picks the narrowest reading: a
    // 64-bit integer for a whole number that fits, a quick exact conversion for short decimals,
    // and the library's conversion for the rest.
    bool ParseNumber(JsonValue& v) {
        const char* start = m_p;
        const char* q = m_p;
        const bool negative = *q == '-';
        if (negative) ++q;
        if (q == m_end || *q < '0' || *q > '9') {
            m_p = q;
            return FailAtEnd("a digit");
        }
        // The digits as one integer, for the exact short form below.
        std::uint64_t mantissa = 0;
        int significant = 0, fractionDigits = 0;
        auto digit = [&](char d) {
            // Nineteen digits always fit in 64 bits. Leading zeros leave the mantissa at 0 and are
            // not counted, so 0.001 has one significant digit. A further digit sets the count to
            // 99, which rules out the short form below.
            if (significant < 19) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(d - '0');
                if (mantissa) ++significant;
            } else {
                significant = 99;
            }
        };
        // A leading zero ends the whole part. In 012 the number is 0, and the 1 left over is
        // rejected by the caller.
        if (*q == '0') {
            ++q;
        } else {
            while (q != m_end && *q >= '0' && *q <= '9') digit(*q++);
        }
        bool whole = true;
        if (q != m_end && *q == '.') {
            whole = false;
            ++q;
            if (q == m_end || *q < '0' || *q > '9') {
                m_p = q;
                return FailAtEnd("a digit after the decimal point");
            }
            while (q != m_end && *q >= '0' && *q <= '9') {
                digit(*q++);
                ++fractionDigits;
            }
        }
        int exponent = 0;
        if (q != m_end && (*q == 'e' || *q == 'E')) {
            whole = false;
            ++q;
            bool minus = false;
            if (q != m_end && (*q == '+' || *q == '-')) minus = *q++ == '-';
            if (q == m_end || *q < '0' || *q > '9') {
                m_p = q;
                return FailAtEnd("a digit in the exponent");
            }
            while (q != m_end && *q >= '0' && *q <= '9') {
                // Stops growing after six digits, so a very long exponent cannot overflow the int.
                // The full text is still what from_chars reads below.
                if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (minus) exponent = -exponent;
        }
        m_p = q;
        if (whole) {
            if (negative) {
                long long i = 0;
                auto r = std::from_chars(start, q, i);
                if (r.ec == std::errc() && r.ptr == q) {
                    v = JsonValue();
                    // Set directly rather than through OfInt, so that -0 keeps the kind Integer;
                    // OfInt would make it Unsigned.
                    v.m_kind = JsonValue::Kind::Integer;
                    v.m_int = i;
                    return true;
                }
            } else {
                unsigned long long u = 0;
                auto r = std::from_chars(start, q, u);
                if (r.ec == std::errc() && r.ptr == q) {
                    v = JsonValue::OfUnsigned(u);
                    return true;
                }
            }
            // Too large for 64 bits: a double, as for a number with a fraction.
        }
        // At most 15 digits times an exact power of ten up to 1e22: one rounding, the
        // correctly rounded value (the short decimals scene files are made of).
        const int power = exponent - fractionDigits;
        // For 12.75 the mantissa is 1275 and the power -2, giving 1275 / 100. Fifteen digits are
        // below 2^53 and so exact as a double, and the bound of 22 is also the last index of
        // kPowersOf10.
        if (significant <= 15 && power >= -22 && power <= 22) {
            double d = static_cast<double>(mantissa);
            d = power < 0 ? d / kPowersOf10[-power] : d * kPowersOf10[power];
            // The sign goes on last, so -0.0 yields a negative zero.
            v = JsonValue::OfFloat(negative ? -d : d);
            return true;
        }
        double d = 0;
        auto r = std::from_chars(start, q, d);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as the nearest double (zero or subnormal); overflow fails below.
            const std::string copy(start, q);
            // from_chars leaves d unchanged when out of range, so strtod decides: 1e-400 becomes
            // 0, and 1e400 becomes infinity, which the check below refuses.
            d = std::strtod(copy.c_str(), nullptr);
        } else if (r.ec != std::errc() || r.ptr != q) {
            return Fail(start, "not a number");
        }
        if (!std::isfinite(d)) return Fail(start, "number out of range: " + std::string(start, q));
        v = JsonValue::OfFloat(d);
        return true;
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads exactly four digits and moves past them. On failure m_p is left at the first bad digit
    // or at the end of the text, where the error is then reported.
    bool ReadHex4(unsigned& out) {
        if (m_end - m_p < 4) {
            m_p = m_end;
            return FailAtEnd("four hex digits after \\u");
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = Hex(m_p[i]);
            if (h < 0) {
                m_p += i;
                return FailAtEnd("four hex digits after \\u");
            }
            out = out * 16 + static_cast<unsigned>(h);
        }
        m_p += 4;
        return true;
    }

    // Length of a valid UTF-8 sequence of two or more bytes at p, or 0.
    std::size_t Utf8Length(const unsigned char* p) const {
        const auto left = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(m_end) - p);
        // Tests the index against the bytes left before reading, so a sequence cut off by the end
        // of the text counts as invalid.
        auto cont = [&](std::size_t i, unsigned lo, unsigned hi) { return i < left && p[i] >= lo && p[i] <= hi; };
        const unsigned b = p[0];
        // The narrowed second-byte ranges below do the real checking: after E0 and F0 they shut
        // out overlong forms, after ED the surrogates, and after F4 anything above U+10FFFF. C0
        // and C1 could only start overlong forms and fall through to 0.
        if (b >= 0xC2 && b <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
        if (b == 0xE0) return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
        if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
        if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
        if (b == 0xF0) return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
        if (b >= 0xF1 && b <= 0xF3) return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
        if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    // Splits the code point into groups of six bits from the bottom up, under a lead byte that
    // tells the length: U+00E9 becomes C3 A9.
    static void AppendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // At the opening quote. A string without escapes stays a view into the text.
    bool ParseString(JsonValue& v) {
        ++m_p;
        const char* start = m_p;
        bool escaped = false;
        m_unescaped.clear();
        for (;;) {
            // The text's terminating NUL stops this scan at the end.
            while (kPlain[static_cast<unsigned char>(*m_p)]) ++m_p;
            if (m_p == m_end) return Fail(m_p, "unexpected end of the text inside a string");
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') break;
            if (c < 0x20) return Fail(m_p, "control character " + Printable(static_cast<char>(c)) + " inside a string (write it escaped)");
            if (c >= 0x80) {
                const std::size_t n = Utf8Length(reinterpret_cast<const unsigned char*>(m_p));
                if (n == 0) return Fail(m_p, "invalid UTF-8 byte " + Printable(static_cast<char>(c)) + " inside a string");
                m_p += n;
                continue;
            }
            // A backslash: from here on the string is copied out.
            if (!escaped) {
                escaped = true;
                // Takes over everything before the first backslash. From then on, m_runStart marks
                // the first byte not yet copied, and each later escape or the closing quote
                // appends the run up to itself.
                m_unescaped.assign(start, m_p);
            } else {
                m_unescaped.append(m_runStart, m_p);
            }
            ++m_p;
            if (m_p == m_end) return Fail(m_p, "unexpected end of the text inside a string");
            switch (*m_p) {
            case '"': m_unescaped += '"'; break;
            case '\\': m_unescaped += '\\'; break;
            case '/': m_unescaped += '/'; break;
            case 'b': m_unescaped += '\b'; break;
            case 'f': m_unescaped += '\f'; break;
            case 'n': m_unescaped += '\n'; break;
            case 'r': m_unescaped += '\r'; break;
            case 't': m_unescaped += '\t'; break;
            case 'u': {
                ++m_p;
                unsigned cp = 0;
                if (!ReadHex4(cp)) return false;
                // ReadHex4 has moved past the digits, so six bytes back is the backslash of this
                // escape.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail(m_p - 6, "a low surrogate \\u escape without a high one before it");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return Fail(m_p, "a high surrogate \\u escape must be followed by a low one");
                    m_p += 2;
                    unsigned low = 0;
                    if (!ReadHex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail(m_p - 6, "a high surrogate \\u escape must be followed by a low one");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // U+1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(m_unescaped, cp);
                m_runStart = m_p;
                // m_p is already past the last hex digit, so this skips the step over a one-letter
                // escape that follows the switch.
                continue;
            }
            default: return Fail(m_p, std::string("unknown escape \\") + Printable(*m_p) + " inside a string");
            }
            ++m_p;
            m_runStart = m_p;
        }
        if (escaped) {
            m_unescaped.append(m_runStart, m_p);
            // m_unescaped is reused for the next string, so the document needs its own copy.
            v = m_doc.MakeString(m_unescaped);
        } else {
            v = JsonValue();
            v.m_kind = JsonValue::Kind::String;
            v.m_count = static_cast<std::uint32_t>(m_p - start);
            v.m_chars = start;
        }
        ++m_p;
        return true;
    }

    JsonDocument& m_doc;
    JsonError& m_error;
    const char* m_begin = nullptr;
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    // Meaningful only within a string that has had an escape.
    const char* m_runStart = nullptr;
    std::vector<Open> m_open;
    std::vector<JsonMember> m_scratch;
    std::vector<JsonValue> m_elements;
    std::string m_unescaped;
};

std::shared_ptr<const JsonDocument> JsonDocument::Parse(std::string text, JsonError& error) {
    // Lengths and member counts are stored in 32 bits; this limit keeps a string view's length
    // from being cut short.
    if (text.size() > 0xFFFFFFFFu) {
        error = {1, 1, "the text is larger than 4 GiB"};
        return nullptr;
    }
    auto doc = std::make_shared<JsonDocument>();
    // The text must be in its final place before the parser runs, because string values point into
    // it.
    doc->m_text = std::move(text);
    JsonParser p(*doc, error);
    if (!p.Run()) return nullptr;
    return doc;
}

} // namespace engine
