/*
 * Runs the same text through JsonDocument and nlohmann::json and requires the same verdict and,
 * for accepted text, the same tree. Inputs range from chosen cases to random numbers and randomly
 * damaged documents, with fixed seeds so that each run sees the same data. Error positions and
 * very deep nesting have no counterpart in the comparison and are checked directly.
 */
#include "engine/core/JsonDocument.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace engine::test {
namespace {

// The document as the reference parser's tree, kinds kept (dump tells 1 from 1.0).
nlohmann::json ToReference(const JsonValue& v) {
    switch (v.kind()) {
    case JsonValue::Kind::Null: return nullptr;
    case JsonValue::Kind::Bool: return v.Bool();
    case JsonValue::Kind::Integer: return v.Int();
    case JsonValue::Kind::Unsigned: return v.Unsigned();
    case JsonValue::Kind::Float: return v.Double();
    case JsonValue::Kind::String: return std::string(v.String());
    case JsonValue::Kind::Array: {
        nlohmann::json a = nlohmann::json::array();
        for (const JsonValue& e : v) a.push_back(ToReference(e));
        return a;
    }
    case JsonValue::Kind::Object: {
        nlohmann::json o = nlohmann::json::object();
        for (std::size_t i = 0; i < v.size(); ++i) o[std::string(v.members()[i].key)] = ToReference(v.members()[i].value);
        return o;
    }
    }
    return nullptr;
}

// Parsed by both; the same verdict, and when accepted the same tree and the same member order.
void ExpectSameAsReference(const std::string& text) {
    JsonError error;
    auto doc = JsonDocument::Parse(text, error);
    // The false argument turns exceptions off, so refused text comes back as a discarded value.
    nlohmann::json ref = nlohmann::json::parse(text, nullptr, false);
    const bool refOk = !ref.is_discarded();
    // A failing ASSERT leaves only this helper, so callers carry on unless they check for failure
    // themselves.
    ASSERT_EQ(doc != nullptr, refOk) << text << "\n" << error.Describe();
    if (!doc) return;
    EXPECT_EQ(ToReference(doc->root()).dump(), ref.dump()) << text;
    const JsonValue& r = doc->root();
    if (r.IsObject()) {
        // nlohmann keeps object members sorted by key, so walking both in step checks that ours
        // are sorted too. This covers the root object; dump would not show a difference in order
        // because ToReference rebuilds sorted objects.
        auto it = ref.begin();
        for (std::size_t i = 0; i < r.size(); ++i, ++it) EXPECT_EQ(r.members()[i].key, it.key()) << text;
    }
}

struct Case {
    const char* label;
    const char* text;
};

TEST(JsonDocument, ReadsWhatTheReferenceParserReads) {
    const Case cases[] = {
        {"scalars", R"([null, true, false, 0, -0, 7, -7, 1.5, -2.25e3, 1E-2, 0.1, 123456789012345678])"},
        {"integer limits", R"([9223372036854775807, -9223372036854775808, 18446744073709551615])"},
        {"beyond 64 bits reads as a double", R"([18446744073709551616, -9223372036854775809])"},
        {"underflow reads as the nearest double", R"([1e-400, 4.9e-324])"},
        {"members sorted, last duplicate wins", R"({"b": 1, "a": 2, "c": {"z": 0, "y": 1}, "a": 3})"},
        {"many members", R"({"q":1,"w":2,"e":3,"r":4,"t":5,"y":6,"u":7,"i":8,"o":9,"p":10,"a":11,"s":12,"d":13,"f":14,"g":15,"h":16,"j":17,"k":18,"j":19})"},
        {"escapes", R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "x\u0000y"])"},
        {"utf-8 as it is", "[\"\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\"]"},
        {"white space and byte-order mark", "\xEF\xBB\xBF \t\r\n {\"a\" : [ 1 , 2 ] } \n"},
        {"empty containers", R"({"a": [], "b": {}, "c": [[], [{}]]})"},
        {"a bare string", R"("only")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectSameAsReference(c.text);
    }
}

// Decimals as scene files write them and as printf writes any double: the same double as the reference.
TEST(JsonDocument, NumbersReadAsTheReferenceReadsThem) {
    std::mt19937_64 rng(5);
    std::string text = "[0.1, 1.44, -0.96, 0.30000000000000004, 9007199254740993.0, 1.7976931348623157e308, "
                       "2.2250738585072014e-308, 123.456e-5, 1e22, 1e23, 4.35e-22, 0.000000000000000000000001, -0.0";
    char buf[64];
    for (int i = 0; i < 3000; ++i) {
        double d;
        // The value source goes by i % 3 and the format by i % 2, so all six pairings come up, 500
        // times each.
        switch (i % 3) {
        // The mask clears the sign and the lowest exponent bit; the exponent can then never be all
        // ones, which rules out infinity and NaN.
        case 0: d = std::bit_cast<double>(rng() & 0x7FEFFFFFFFFFFFFFull); break; // any finite double
        case 1: d = static_cast<double>(static_cast<int>(rng() % 2000000) - 1000000) / 1000.0; break;
        default: d = static_cast<double>(rng() % 100000000) * 1e-6; break;
        }
        // 17 significant digits are enough to identify any double, while six give the short
        // decimals of hand-written files.
        std::snprintf(buf, sizeof buf, i % 2 ? ", %.17g" : ", %.6g", d);
        text += buf;
    }
    text += "]";
    ExpectSameAsReference(text);
}

TEST(JsonDocument, RefusesWhatTheReferenceParserRefuses) {
    // Cases that need real control or non-ASCII bytes use ordinary literals, where \t is an actual
    // tab; the others are raw so that their backslashes reach the parser.
    const Case cases[] = {
        {"empty", ""},
        {"only space", "  \n"},
        {"truncated object", R"({"a": 1)"},
        {"trailing comma", R"([1, 2,])"},
        {"trailing member comma", R"({"a": 1,})"},
        {"bare key", R"({a: 1})"},
        {"leading zero", "[01]"},
        {"leading plus", "[+1]"},
        {"bare fraction", "[.5]"},
        {"dot without digits", "[1.]"},
        {"exponent without digits", "[1e]"},
        {"overflow", "[1e400]"},
        {"text after the document", "{} x"},
        {"two documents", "{} {}"},
        {"control character in a string", "[\"a\tb\"]"},
        {"invalid utf-8", "[\"\xC3\"]"},
        {"overlong utf-8", "[\"\xC0\xAF\"]"},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]"},
        {"lone low surrogate", R"(["\udc00"])"},
        {"high surrogate alone", R"(["\ud800x"])"},
        {"bad escape", R"(["\q"])"},
        {"short unicode escape", R"(["\u12"])"},
        {"misspelt literal", "[tru]"},
        {"comment", "[1] // no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectSameAsReference(c.text);
    }
}

TEST(JsonDocument, ErrorsNameLineAndColumn) {
    struct Where {
        const char* text;
        int line, column;
        const char* mustMention;
    };
    // Lines and columns count from 1. A missing token is reported where something else was found,
    // as with the 2 in column 7; an unfinished string just past the last character; and a number
    // out of range at its first digit.
    const Where cases[] = {
        {"{\n  \"a\": 1,\n  \"b\" 2\n}", 3, 7, "':'"},
        {"[1,\n 2,\n ]", 3, 2, "a value"},
        {"{\"a\": [1, 2}", 1, 12, "']'"},
        {"[\"abc", 1, 6, "end of the text"},
        {"[1e999]", 1, 2, "out of range"},
    };
    for (const Where& w : cases) {
        SCOPED_TRACE(w.text);
        JsonError error;
        EXPECT_EQ(JsonDocument::Parse(w.text, error), nullptr);
        EXPECT_EQ(error.line, w.line);
        EXPECT_EQ(error.column, w.column);
        EXPECT_NE(error.Describe().find(w.mustMention), std::string::npos) << error.Describe();
    }
}

// Damage to a document: the same verdict and tree as the reference, never a crash.
TEST(JsonDocument, DamagedTextAgreesWithTheReference) {
    const std::string good =
        R"({"objects":[{"name":"A\u00e9","layer":8,"active":false,"transform":{"position":[0,-0.1,1.5e2]},)"
        R"("components":[{"type":"Box","size":[1.44,0.2,1.44],"speed":-3,"big":18446744073709551615}],)"
        R"("children":[{"name":"B","tag":"x\"y"},{"prefab":"prefabs/P","overrides":{".:P":{"on":true,"n":null}}}]}]})";
    std::mt19937 rng(77);
    // Structural characters, pieces of numbers and literals, and bytes that break UTF-8 or are not
    // allowed bare in strings. The size minus one below keeps the terminating zero from being
    // picked.
    const char junk[] = "{}[]\":,0-9.eE+-\\ntfaul\x01\x7f\xc3\xa9\xff ";
    for (int i = 0; i < 4000; ++i) {
        std::string text = good;
        // Four kinds of damage in turn, 1000 of each: cut short, two bytes overwritten, up to 8
        // bytes removed, and one junk byte inserted one to three times.
        switch (i % 4) {
        case 0: text.resize(rng() % text.size()); break;
        case 1:
            for (int n = 0; n < 2; ++n) text[rng() % text.size()] = junk[rng() % (sizeof(junk) - 1)];
            break;
        case 2: text.erase(rng() % text.size(), 1 + rng() % 8); break;
        default: text.insert(rng() % text.size(), std::string(1 + rng() % 3, junk[rng() % (sizeof(junk) - 1)])); break;
        }
        ExpectSameAsReference(text);
        // Stops at the first disagreement, so one fault does not print thousands of documents.
        if (HasFailure()) break;
    }
}

// Skips the reference comparison because ToReference recurses once per level. The document is also
// destroyed at this depth when the test ends, so freeing it must not recurse per level either.
TEST(JsonDocument, DeepNestingCostsNoStack) {
    const int depth = 200000;
    std::string text(depth, '[');
    text += std::string(depth, ']');
    JsonError error;
    auto doc = JsonDocument::Parse(text, error);
    ASSERT_NE(doc, nullptr) << error.Describe();
    int levels = 0;
    // Follows the first element down in a loop; the innermost array is empty, so the size check
    // has to come before the next step.
    for (const JsonValue* v = &doc->root(); v->IsArray(); v = &(*v)[0]) {
        ++levels;
        if (!v->size()) break;
    }
    EXPECT_EQ(levels, depth);
}

} // namespace
} // namespace engine::test
