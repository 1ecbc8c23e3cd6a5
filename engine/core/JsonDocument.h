#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A read-only JSON document parsed in one pass into one block of memory: the form scene and
// prefab files are read in. Objects keep one member per key, sorted by key (the last of
// duplicate keys wins), so that walking them visits keys in a fixed order whatever the file's
// order. Numbers keep their JSON kind: a whole number is Integer (negative) or Unsigned, one
// too large for 64 bits or written with a fraction or exponent is Float.

namespace engine {

struct JsonMember;

class JsonValue {
public:
    enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };

    Kind kind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsBool() const { return m_kind == Kind::Bool; }
    bool IsNumber() const { return m_kind == Kind::Integer || m_kind == Kind::Unsigned || m_kind == Kind::Float; }
    // Integer or Unsigned.
    bool IsWhole() const { return m_kind == Kind::Integer || m_kind == Kind::Unsigned; }
    bool IsUnsigned() const { return m_kind == Kind::Unsigned; }
    bool IsFloat() const { return m_kind == Kind::Float; }
    bool IsString() const { return m_kind == Kind::String; }
    bool IsArray() const { return m_kind == Kind::Array; }
    bool IsObject() const { return m_kind == Kind::Object; }

    // Each is only meaningful for its own kind; other kinds give false, 0 or "".
    bool Bool() const { return m_kind == Kind::Bool && m_bool; }
    // An Unsigned above the signed range wraps, as a cast does; test IsUnsigned first where that matters.
    long long Int() const;
    unsigned long long Unsigned() const;
    double Double() const;
    std::string_view String() const { return m_kind == Kind::String ? std::string_view(m_chars, m_count) : std::string_view(); }

    // Elements of an array or members of an object; 0 for other kinds.
    std::size_t size() const { return m_kind == Kind::Array || m_kind == Kind::Object ? m_count : 0; }
    const JsonValue* begin() const { return m_kind == Kind::Array ? m_elements : nullptr; }
    const JsonValue* end() const { return m_kind == Kind::Array ? m_elements + m_count : nullptr; }
    const JsonValue& operator[](std::size_t i) const { return m_elements[i]; }
    const JsonMember* members() const { return m_kind == Kind::Object ? m_members : nullptr; }
    // The member's value, or null when this is not an object or has no such key.
    const JsonValue* Find(std::string_view key) const;

    static JsonValue Null() { return JsonValue(); }
    static JsonValue OfBool(bool b);
    static JsonValue OfInt(long long v);
    static JsonValue OfUnsigned(unsigned long long v);
    static JsonValue OfFloat(double v);

private:
    friend class JsonDocument;
    friend class JsonParser;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    std::uint32_t m_count = 0;
    union {
        long long m_int = 0;
        unsigned long long m_unsigned;
        double m_double;
        const char* m_chars;
        const JsonValue* m_elements;
        const JsonMember* m_members;
    };
};

struct JsonMember {
    std::string_view key;
    JsonValue value;
};

// Where and why a text is not JSON: 1-based line and column of the offending character.
struct JsonError {
    int line = 0;
    int column = 0;
    std::string message;
    // "line L, column C: message"
    std::string Describe() const;
};

class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // Null, with `error` filled in, when the text is not one JSON value (surrounding white
    // space aside). Strings are checked to be UTF-8; numbers must be finite as doubles.
    static std::shared_ptr<const JsonDocument> Parse(std::string text, JsonError& error);

    const JsonValue& root() const { return m_root; }
    // The text the document was parsed from (empty for one built in code).
    const std::string& text() const { return m_text; }

    // For documents written in code: values that live as long as this document.
    JsonValue MakeString(std::string_view s);
    JsonValue MakeArray(const JsonValue* elements, std::size_t n);
    // Sorts the members by key; the last of equal keys stays.
    JsonValue MakeObject(JsonMember* members, std::size_t n);
    void SetRoot(const JsonValue& v) { m_root = v; }

private:
    friend class JsonParser;

    void* Allocate(std::size_t bytes);

    std::string m_text;
    JsonValue m_root;
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    unsigned char* m_next = nullptr;
    std::size_t m_left = 0;
};

} // namespace engine
